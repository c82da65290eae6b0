// atlas: the real window on the offscreen platform pages turned left, at 8 and at 72 points,
// through a text of 20,000 different ideographs written by the command itself, to its end and
// back, as a reader of a large-print book does. It prints the private memory after each run
// beside the file's budget (the file, four bytes a display line and 64 MiB), and what a page
// costs whose characters the atlas holds already and one whose characters it has never seen.
#include "BenchCommands.h"
#include "BenchWindow.h"
#include "ProcessStats.h"

#include <Form1.h>
#include <Parallel.h>
#include <RichEdit.h>
#include <VirtualKeys.h>
#include <WindowGeometry.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace kvaros::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr char32_t kFirst = 0x4E00;
constexpr int kCharacters = 20000;

// Each ideograph once, forty to a line.
bool writeText(const QString& path) {
    QString text;
    for (int i = 0; i < kCharacters; ++i) {
        const char32_t c = kFirst + static_cast<char32_t>(i);
        text += QString::fromUcs4(&c, 1);
        if (i % 40 == 39) {
            text += QLatin1Char('\n');
        }
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
}

// Pages down to the end, then up to the start: the milliseconds of each page.
std::vector<double> pageThrough(TForm1& form) {
    std::vector<double> pages;
    for (const std::uint16_t key : {navigation::VK_NEXT, navigation::VK_PRIOR}) {
        for (;;) {
            const std::int32_t top = kvaros::TopLine;
            std::uint16_t k = key;
            const auto start = Clock::now();
            form.RichEdit1KeyDown(nullptr, k, Qt::NoModifier);
            if (kvaros::TopLine == top) {
                break;
            }
            pages.push_back(millisecondsSince(start));
        }
    }
    return pages;
}

// Between two pages drawn just now: their glyphs are held, so only composing is timed.
double knownPageMs(TForm1& form) {
    std::vector<double> draws;
    const std::int32_t page = std::max(form.LinesPerPage(), 1);
    for (int i = 0; i < 20; ++i) {
        kvaros::TopLine = i % 2 == 0 ? page : 0;
        const auto start = Clock::now();
        form.DrawPage();
        draws.push_back(millisecondsSince(start));
    }
    kvaros::TopLine = 0;
    form.DrawPage();
    return median(draws);
}

} // namespace

int runAtlas(const BenchOptions& options) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ideographs.txt"));
    if (!dir.isValid() || !writeText(path)) {
        std::fprintf(stderr, "could not write the text\n");
        return 1;
    }
    const double fileBytes = static_cast<double>(QFile(path).size());
    QuietDialogs dialogs;
    TForm1 form(dialogs, 96);
    form.show();
    form.resizeClient(navigation::clientForPaintArea({options.pageWidth, options.pageHeight}));
    form.loadOptions.threads = options.threads;
    form.OpenFileByName(path.toStdString());
    if (!dialogs.messages.empty() || kvaros::LineCount <= 0) {
        std::fprintf(stderr, "the window did not open the text\n");
        return 1;
    }
    printFigure("file_kib", fileBytes / 1024);
    form.N4Click(nullptr); // turned left
    for (const int points : {8, 72}) {
        dialogs.points = points;
        form.N8Click(nullptr);
        QApplication::processEvents();
        const std::string p = std::to_string(points);
        const std::vector<double> pages = pageThrough(form);
        const double budget = fileBytes + 4.0 * kvaros::LineCount + 64 * kMiB;
        const MemoryStats memory = readMemoryStats();
        printFigure(("atlas_pages_" + p).c_str(), static_cast<double>(pages.size()));
        printFigure(("atlas_page_new_ms_" + p).c_str(), median(pages));
        printFigure(("atlas_page_new_max_ms_" + p).c_str(), quantile(pages, 1));
        printFigure(("atlas_page_known_ms_" + p).c_str(), knownPageMs(form));
        printFigure(("atlas_private_mib_" + p).c_str(),
                    static_cast<double>(memory.privateBytes) / kMiB);
        printFigure(("atlas_over_budget_mib_" + p).c_str(),
                    (static_cast<double>(memory.privateBytes) - budget) / kMiB);
    }
    printProcessFigures(document::resolveThreadCount(options.threads));
    return 0;
}

} // namespace kvaros::bench
