// panels: the real window on the offscreen platform, a page of the size and ratio asked for,
// drawn with no panel, the search panel, the help panel and both shown, and the four turns with no
// panel and with both shown. The cases alternate round by round, so that a machine busy with
// other work slows them alike.
#include "BenchCommands.h"
#include "BenchWindow.h"
#include "ProcessStats.h"

#include <Form1.h>
#include <PageSurface.h>
#include <Parallel.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace kvaros::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Which panels are shown: none, the search panel, the help panel, both.
enum Shown { kNone, kSearch, kHelp, kBoth, kShownCases };

void show(TForm1& form, Shown shown) {
    form.Panel1->setVisible(shown == kHelp || shown == kBoth);
    form.Panel2->setVisible(shown == kSearch || shown == kBoth);
    QApplication::processEvents();
}

} // namespace

int runPanels(const std::string& file, const BenchOptions& options) {
    QuietDialogs dialogs;
    TForm1 form(dialogs, 96);
    form.show();
    form.resizeClient(navigation::clientForPaintArea({options.pageWidth, options.pageHeight}));
    printFigure("page_width", form.PaintBox1->width());
    printFigure("page_height", form.PaintBox1->height());
    printFigure("device_pixel_ratio", form.PaintBox1->devicePixelRatioF());
    form.OpenFileByName(file);
    if (form.shownFileName() != file || !dialogs.messages.empty()) {
        std::fprintf(stderr, "the window did not open %s\n", file.c_str());
        return 1;
    }
    QApplication::processEvents();
    printFigure("line_count", kvaros::LineCount);

    const char* const names[kShownCases] = {"none", "search", "help", "both"};
    for (const TurnStep& angle : kTurnSteps) {
        (form.*angle.turn)(nullptr);
        QApplication::processEvents();
        // A page composed whole from lines drawn before, as after a jump of a page, and
        // shown at once, the panels over it painted again with it.
        const std::int32_t home = kvaros::TopLine;
        const std::int32_t page = std::max(form.LinesPerPage(), 1);
        std::vector<double> draws[kShownCases];
        for (int round = 0; round < options.draws; ++round) {
            // Each round starts with the next case, so that none always follows another.
            for (int k = 0; k < kShownCases; ++k) {
                const int c = (round + k) % kShownCases;
                show(form, static_cast<Shown>(c));
                for (int i = 0; i < 4; ++i) {
                    kvaros::TopLine = home + (i % 2 == 0 ? page : 0);
                    const auto start = Clock::now();
                    form.DrawPage();
                    draws[c].push_back(millisecondsSince(start));
                }
            }
        }
        kvaros::TopLine = home;
        for (int c = 0; c < kShownCases; ++c) {
            const std::string name =
                "page_" + std::string(names[c]) + "_ms_" + std::to_string(angle.degrees);
            printFigure(name.c_str(), median(draws[c]));
        }
    }

    // A turn re-wraps the text, places the panels and draws the page once.
    std::vector<double> turns[kShownCases];
    for (int round = 0; round < options.repeat; ++round) {
        for (const Shown c :
             round % 2 == 0 ? std::vector{kNone, kBoth} : std::vector{kBoth, kNone}) {
            show(form, c);
            for (const TurnStep& angle : kTurnSteps) {
                const auto start = Clock::now();
                (form.*angle.turn)(nullptr);
                turns[c].push_back(millisecondsSince(start));
                if (kvaros::Angle != angle.degrees) {
                    std::fprintf(stderr, "the turn to %d did not take\n", angle.degrees);
                    return 1;
                }
            }
        }
    }
    printFigure("turn_none_ms", median(turns[kNone]));
    printFigure("turn_both_ms", median(turns[kBoth]));
    printProcessFigures(document::resolveThreadCount(0));
    return 0;
}

} // namespace kvaros::bench
