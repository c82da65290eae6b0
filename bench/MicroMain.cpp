// kvaros-micro: Google Benchmark runs of the hot loops. The page benchmark needs the toolkit,
// so the application object is made first, on the offscreen platform.
#include "MicroData.h"

#include <Font.h>
#include <GlyphTable.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <map>

namespace kvaros::bench {

const std::string& microText(TextKind kind) {
    static std::map<TextKind, std::string> texts;
    auto it = texts.find(kind);
    if (it == texts.end()) {
        it = texts.emplace(kind, TextGenerator(kind, 7).make(kMicroTextBytes)).first;
    }
    return it->second;
}

const document::AdvanceTable& startingAdvances() {
    static const document::AdvanceTable table = [] {
        platform::Font font(96);
        font.Name = QStringLiteral("Arial");
        font.setSize(12);
        return platform::GlyphTable(font.toQFont()).advances();
    }();
    return table;
}

} // namespace kvaros::bench

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
