// open: the real window on the offscreen platform, once shown, opens a file as "Открыть" does,
// with the real one-second pause; the time from the tool's start to the counted title. With
// --slow-ms each piece of the file takes that much longer to read, so that the load runs past
// the pause, and the progress painted meanwhile is counted.
// reopen: the same window opens the file again and again, each time through the next item of
// "Кодировка", the pause not slept; private memory after many opens less after a few.
#include "BenchCommands.h"
#include "ProcessStats.h"

#include <Dialogs.h>
#include <Form1.h>
#include <Parallel.h>

#include <QAction>
#include <QApplication>
#include <QProgressBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <thread>

namespace kvaros::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Counts the paints of a widget and the time from the first to the last.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    Clock::time_point first{};
    Clock::time_point last{};

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            last = Clock::now();
            if (paints++ == 0) {
                first = last;
            }
        }
        return false;
    }
};

// The real dialogs, but the notice's pause only handles what is pending.
class NoPauseDialogs : public platform::QtDialogs {
public:
    void pause(int) override { QApplication::processEvents(); }
};

} // namespace

int runReopen(const std::string& file, const BenchOptions& options) {
    NoPauseDialogs dialogs;
    TForm1 form(dialogs, 96);
    form.showMaximized();
    QApplication::processEvents();
    form.loadOptions.threads = options.threads;
    form.OpenFileByName(file);
    if (form.shownFileName() != file) {
        std::fprintf(stderr, "the window did not open %s\n", file.c_str());
        return 1;
    }
    // The code pages and detection; UTF-16 would read a code-page file as another text.
    QAction* const items[] = {form.N16, form.N17, form.N18, form.N19, form.N15};
    // The first opens fill the caches a session fills anyway; what grows after them is kept
    // per open. Each figure is the least of five opens in a row: a large buffer freed may stay
    // with the allocator for a while, which is no growth.
    constexpr int kSettled = 50;
    constexpr int kRun = 5;
    double settled = 0;
    double after = 0;
    // The allocator's bytes in use beside it: what is kept, without the pages the allocator
    // holds for its threads.
    double heapSettled = 0;
    double heap = 0;
    const auto start = Clock::now();
    for (int i = 1; i <= options.opens; ++i) {
        items[static_cast<std::size_t>(i) % std::size(items)]->trigger();
        QApplication::processEvents();
        const bool early = i > kSettled - kRun && i <= kSettled;
        if (early || i > options.opens - kRun) {
            const auto now = static_cast<double>(readMemoryStats().privateBytes);
            const auto used = static_cast<double>(mallinfo2().uordblks);
            double& least = early ? settled : after;
            double& leastHeap = early ? heapSettled : heap;
            least = least == 0 ? now : std::min(least, now);
            leastHeap = leastHeap == 0 ? used : std::min(leastHeap, used);
        }
    }
    printFigure("opens", options.opens);
    printFigure("open_each_ms", millisecondsSince(start) / options.opens);
    printFigure("private_after_50_opens_kib", settled / 1024);
    printFigure("private_after_opens_kib", after / 1024);
    const bool past = options.opens >= kSettled + kRun;
    printFigure("private_opens_growth_kib", past ? (after - settled) / 1024 : 0);
    printFigure("heap_opens_growth_kib", past ? (heap - heapSettled) / 1024 : 0);
    printProcessFigures(document::resolveThreadCount(options.threads));
    return 0;
}

int runOpen(const std::string& file, const BenchOptions& options,
            std::chrono::steady_clock::time_point started) {
    platform::QtDialogs dialogs;
    TForm1 form(dialogs, 96);
    form.showMaximized();
    // On the screen first, as when "Открыть" is chosen: what a window not yet exposed paints
    // never shows, so its progress would not be painted at all.
    QApplication::processEvents();
    form.loadOptions.threads = options.threads;
    if (options.slowMs > 0) {
        const int slow = options.slowMs;
        form.loadOptions.pieceRead = [slow](std::size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(slow));
        };
    }
    Clock::time_point counted{};
    QObject::connect(&form, &QWidget::windowTitleChanged, [&](const QString& title) {
        if (title.contains(QLatin1Char('[')) && counted == Clock::time_point{}) {
            counted = Clock::now();
        }
    });
    const PaintCount progress(form.ProgressBar1);
    const auto open = Clock::now();
    form.OpenFileByName(file);
    if (counted == Clock::time_point{} || form.shownFileName() != file) {
        std::fprintf(stderr, "the window did not open %s\n", file.c_str());
        return 1;
    }
    printFigure("line_count", LineCount);
    printFigure("title_ms", std::chrono::duration<double, std::milli>(counted - started).count());
    printFigure("open_ms", std::chrono::duration<double, std::milli>(counted - open).count());
    printFigure("progress_paints", progress.paints);
    const double span = std::chrono::duration<double>(progress.last - progress.first).count();
    printFigure("progress_span_s", span);
    printFigure("progress_per_s", progress.paints > 1 ? (progress.paints - 1) / span : 0);
    printProcessFigures(document::resolveThreadCount(options.threads));
    return 0;
}

} // namespace kvaros::bench
