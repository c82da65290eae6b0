// Composing one 1920 x 1080 page in the real window at each angle.
#include "BenchWindow.h"
#include "MicroData.h"

#include <Form1.h>
#include <PageSurface.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace kvaros::bench {
namespace {

// One window for every run, opened on a few mebibytes of prose.
struct PageWindow {
    QuietDialogs dialogs;
    QTemporaryDir dir;
    // Declared last, so it is destroyed before the dialogs it was built with and the directory its
    // file lies in.
    std::unique_ptr<TForm1> form;

    PageWindow() {
        const QString path = dir.filePath(QStringLiteral("page.txt"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            const std::string& text = microText(TextKind::Prose);
            file.write(text.data(), 4 << 20);
        }
        // Closing flushes the text to disk before the window opens the same path.
        file.close();
        form = std::make_unique<TForm1>(dialogs, 96);
        form->show();
        form->resizeClient(navigation::clientForPaintArea({1920, 1080}));
        form->OpenFileByName(path.toStdString());
    }
};

// Made on the first call rather than as a global, because a widget can exist only after main has
// made the QApplication.
PageWindow& window() {
    static PageWindow w;
    return w;
}

void BM_DrawPage(benchmark::State& state) {
    TForm1& form = *window().form;
    // The window is shared and keeps the angle of the previous run, so each run sets its own, 0
    // through the default case.
    switch (state.range(0)) {
    case 90:
        form.N4Click(nullptr);
        break;
    case 180:
        form.N6Click(nullptr);
        break;
    case 270:
        form.N5Click(nullptr);
        break;
    default:
        form.N11Click(nullptr);
        break;
    }
    // Checked after the turn, so that a page of another size is reported as an error and not
    // timed.
    if (form.PaintBox1->width() != 1920 || form.PaintBox1->height() != 1080) {
        state.SkipWithError("the page is not 1920 x 1080");
        return;
    }
    for (auto _ : state) {
        form.DrawPage();
    }
}

BENCHMARK(BM_DrawPage)->Arg(0)->Arg(90)->Arg(180)->Arg(270)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvaros::bench
