// draw: the real window on the offscreen platform, a 1920 x 1080 page, DrawPage and wheel
// notches timed at each angle.
#include "BenchCommands.h"
#include "ProcessStats.h"

#include <Form1.h>
#include <PageSurface.h>
#include <Parallel.h>
#include <RichEdit.h>
#include <algorithm>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace kvaros::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPageWidth = 1920;
constexpr int kPageHeight = 1080;

// No dialog ever shows; the wait after the notice is skipped so that only work is timed.
class QuietDialogs : public platform::Dialogs {
public:
    std::optional<QString> openFileName(QWidget*, const QString&) override { return {}; }
    bool chooseFont(QWidget*, platform::Font&) override { return false; }
    void showMessage(QWidget*, const QString& text) override { messages.push_back(text); }
    void pause(int) override {}
    std::vector<QString> messages;
};

struct TurnStep {
    int degrees;
    void (TForm1::*turn)(QObject*);
};

} // namespace

int runDraw(const std::string& file, const BenchOptions& options) {
    QuietDialogs dialogs;
    TForm1 form(dialogs, 96);
    form.show();
    form.resizeClient(navigation::clientForPaintArea({kPageWidth, kPageHeight}));
    const int pageW = form.PaintBox1->width();
    const int pageH = form.PaintBox1->height();
    printFigure("page_width", pageW);
    printFigure("page_height", pageH);
    if (pageW != kPageWidth || pageH != kPageHeight) {
        std::fprintf(stderr, "the page is %dx%d, not %dx%d\n", pageW, pageH, kPageWidth,
                     kPageHeight);
        return 1;
    }

    auto start = Clock::now();
    form.OpenFileByName(file);
    printFigure("open_ms", millisecondsSince(start));
    if (form.shownFileName() != file || !dialogs.messages.empty()) {
        std::fprintf(stderr, "the window did not open %s\n", file.c_str());
        return 1;
    }
    printFigure("line_count", kvaros::LineCount);
    printFigure("font_height", form.RichEdit1->Font().Height);

    const TurnStep angles[] = {{0, &TForm1::N11Click},
                               {90, &TForm1::N4Click},
                               {180, &TForm1::N6Click},
                               {270, &TForm1::N5Click}};
    for (const TurnStep& angle : angles) {
        const std::string a = std::to_string(angle.degrees);
        start = Clock::now();
        (form.*angle.turn)(nullptr);
        printFigure(("turn_ms_" + a).c_str(), millisecondsSince(start));
        QApplication::processEvents();
        if (kvaros::Angle != angle.degrees) {
            std::fprintf(stderr, "the turn to %d did not take\n", angle.degrees);
            return 1;
        }
        printFigure(("lines_per_page_" + a).c_str(), form.LinesPerPage());

        std::vector<double> draws;
        draws.reserve(static_cast<std::size_t>(options.draws));
        for (int i = 0; i < options.draws; ++i) {
            start = Clock::now();
            form.DrawPage();
            draws.push_back(millisecondsSince(start));
        }
        printFigure(("draw_ms_" + a).c_str(), median(draws));
        // The same page again costs little: it is shown already. A page composed whole from
        // lines drawn before (two pages in turn), and one of lines never drawn, cost more.
        const std::int32_t home = kvaros::TopLine;
        const std::int32_t page = std::max(form.LinesPerPage(), 1);
        std::vector<double> jumps;
        std::vector<double> fresh;
        for (int i = 0; i < options.draws / 4 + 1; ++i) {
            kvaros::TopLine = home + (i % 2 == 0 ? page : 0);
            start = Clock::now();
            form.DrawPage();
            jumps.push_back(millisecondsSince(start));
        }
        for (int i = 0; i < options.draws / 4 + 1; ++i) {
            kvaros::TopLine = home + (i + 2) * page;
            start = Clock::now();
            form.DrawPage();
            fresh.push_back(millisecondsSince(start));
        }
        kvaros::TopLine = home;
        form.DrawPage();
        printFigure(("draw_jump_ms_" + a).c_str(), median(jumps));
        printFigure(("draw_fresh_ms_" + a).c_str(), median(fresh));
        printFigure(("draw_p90_ms_" + a).c_str(), quantile(draws, 0.9));
        printFigure(("draw_max_ms_" + a).c_str(), quantile(draws, 1));
        // Where a draw goes: clearing the page and showing it, the rest being the lines.
        std::vector<double> clears;
        std::vector<double> shows;
        for (int i = 0; i < options.draws / 4 + 1; ++i) {
            start = Clock::now();
            form.PaintBox1->beginPage(form.pageColour());
            clears.push_back(millisecondsSince(start));
            start = Clock::now();
            form.PaintBox1->present();
            shows.push_back(millisecondsSince(start));
        }
        printFigure(("draw_clear_ms_" + a).c_str(), median(clears));
        printFigure(("draw_present_ms_" + a).c_str(), median(shows));

        // Each notch moves five lines and draws five times.
        const std::int32_t topBefore = kvaros::TopLine;
        std::vector<double> notches;
        for (int i = 0; i < options.notches; ++i) {
            bool handled = false;
            start = Clock::now();
            form.FormMouseWheelDown(&form, Qt::NoModifier, QPoint(), handled);
            notches.push_back(millisecondsSince(start));
        }
        printFigure(("wheel_ms_" + a).c_str(), median(notches));
        printFigure(("wheel_max_ms_" + a).c_str(), quantile(notches, 1));
        printFigure(("wheel_lines_" + a).c_str(), kvaros::TopLine - topBefore);
        QApplication::processEvents();
    }
    printProcessFigures(document::resolveThreadCount(0));
    return 0;
}

} // namespace kvaros::bench
