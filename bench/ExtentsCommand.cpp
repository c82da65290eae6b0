// extents: the real window on the offscreen platform, a page of W x H logical pixels (1920 x
// 1080 unless told) in a font of --points N (1 unless told). At each angle, the page's box as
// the AT-SPI bridge makes it for GetRangeExtents(0, -1): characterRect of every offset from 0
// to characterCount(), both included, one call each, united. --chars N takes only the first N
// characters. Then the same loop over offsets off the page, below 0 and up to 2^31 - 1, for
// what GetRangeExtents(-2^31, 2^31 - 2) would cost.
#include "BenchCommands.h"
#include "BenchWindow.h"
#include "ProcessStats.h"

#include <Form1.h>
#include <PageSurface.h>
#include <Parallel.h>
#include <RichEdit.h>

#include <QAccessible>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kvaros::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The bridge's loop: the first offset's box, then each next one up to end, included.
QRect unitedBoxes(const QAccessibleTextInterface& text, int start, int end) {
    QRect box = text.characterRect(start);
    for (int i = start + 1; i <= end; ++i) {
        box = box | text.characterRect(i);
    }
    return box;
}

} // namespace

int runExtents(const std::string& file, const BenchOptions& options) {
    QuietDialogs dialogs;
    dialogs.points = options.points;
    TForm1 form(dialogs, 96);
    form.show();
    form.resizeClient(navigation::clientForPaintArea({options.pageWidth, options.pageHeight}));
    printFigure("page_width", form.PaintBox1->width());
    printFigure("page_height", form.PaintBox1->height());
    form.OpenFileByName(file);
    form.N8Click(nullptr);
    QApplication::processEvents();
    if (form.shownFileName() != file || !dialogs.messages.empty() ||
        form.RichEdit1->Font().Size() != options.points) {
        std::fprintf(stderr, "the window did not open %s at %d points\n", file.c_str(),
                     options.points);
        return 1;
    }
    printFigure("points", form.RichEdit1->Font().Size());
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(form.PaintBox1);
    QAccessibleTextInterface* text = page != nullptr ? page->textInterface() : nullptr;
    if (text == nullptr) {
        std::fprintf(stderr, "the page has no text interface\n");
        return 1;
    }
    for (const TurnStep& angle : kTurnSteps) {
        const std::string a = std::to_string(angle.degrees);
        (form.*angle.turn)(nullptr);
        QApplication::processEvents();
        const QRect onScreen(form.PaintBox1->mapToGlobal(QPoint(0, 0)), form.PaintBox1->size());
        std::vector<double> times;
        QRect box;
        int end = 0;
        for (int r = 0; r < options.repeat; ++r) {
            // Another page each time, so that no run finds what the one before made.
            kvaros::TopLine = r % 2 == 0 ? 1 : 0;
            form.DrawPage();
            // The count first, as the bridge asks for it when the range ends at -1.
            const auto start = Clock::now();
            const int count = text->characterCount();
            end = options.chars > 0 ? std::min(options.chars, count) : count;
            box = unitedBoxes(*text, 0, end);
            times.push_back(millisecondsSince(start));
        }
        printFigure(("page_characters_" + a).c_str(), text->characterCount());
        printFigure(("characters_" + a).c_str(), end);
        if (box.isEmpty() || !onScreen.contains(box)) {
            std::fprintf(stderr, "at %d the boxes make %d,%d %dx%d, off the page\n", angle.degrees,
                         box.x(), box.y(), box.width(), box.height());
            return 1;
        }
        printFigure(("extents_ms_" + a).c_str(), median(times));
        printFigure(("extents_ns_per_character_" + a).c_str(),
                    median(times) * 1e6 / std::max(end, 1));
    }

    // Offsets off the page: as many below 0 as above the page, each call timed in the loop.
    const int calls = options.outside;
    auto start = Clock::now();
    QRect below = unitedBoxes(*text, std::numeric_limits<int>::min(),
                              std::numeric_limits<int>::min() + calls - 1);
    const double belowMs = millisecondsSince(start);
    start = Clock::now();
    QRect above = unitedBoxes(*text, std::numeric_limits<int>::max() - calls,
                              std::numeric_limits<int>::max() - 1);
    const double aboveMs = millisecondsSince(start);
    if (!below.isNull() || !above.isNull()) {
        std::fprintf(stderr, "offsets off the page gave boxes\n");
        return 1;
    }
    printFigure("outside_calls", 2.0 * calls);
    printFigure("below_ns_per_call", belowMs * 1e6 / calls);
    printFigure("above_ns_per_call", aboveMs * 1e6 / calls);
    // GetRangeExtents(-2^31, 2^31 - 2) calls characterRect 2^32 - 1 times.
    printFigure("int_range_extents_s", (belowMs + aboveMs) / 1e3 / (2.0 * calls) * 4294967295.0);
    printProcessFigures(document::resolveThreadCount(0));
    return 0;
}

} // namespace kvaros::bench
