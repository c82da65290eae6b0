// kvaros-bench [--threads N] [--repeat N] [--draws N] [--notches N] [--rewraps N]
//              [--size WxH] [--scale S] [--serial] [--piece-kib N] [--slow-ms N]
//              [--points N] [--chars N] [--outside N] [--opens N] COMMAND FILE [TERM]
// COMMAND: load, rewrap, memory, detect, search (with TERM, in UTF-8), open (the window, its
// pause and all, to the counted title), reopen (the window opening it --opens times through
// "Кодировка", for the memory kept per open) or draw (a page of W x H logical pixels, 1920 x 1080
// unless told, at device pixel ratio S), panels (the same page and the turns with the panels
// shown and without), extents (the boxes of a page's characters as the
// accessibility bridge unites them, at --points N) or atlas (at that size and ratio; it takes
// no FILE). Each run does one job and
// exits, so that the whole process can also be timed from outside.
#include "BenchCommands.h"

#include <Application.h>

#include <QApplication>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: kvaros-bench [--threads N] [--repeat N] [--draws N] "
                         "[--notches N] [--rewraps N] [--size WxH] [--scale S] "
                         "[--serial] [--piece-kib N] [--slow-ms N] [--opens N] "
                         "[--points N] [--chars N] [--outside N] "
                         "load|rewrap|memory|detect|open|reopen|draw|panels|extents FILE\n"
                         "       kvaros-bench [options] search FILE TERM\n"
                         "       kvaros-bench [--size WxH] [--scale S] atlas\n");
    return 2;
}

bool parseCount(const char* text, long min, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= min;
}

bool parseSize(const char* text, kvaros::bench::BenchOptions& options) {
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end == text || *end != 'x') {
        return false;
    }
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (end == rest || *end != '\0' || w < 100 || h < 100 || w > 16384 || h > 16384) {
        return false;
    }
    options.pageWidth = static_cast<int>(w);
    options.pageHeight = static_cast<int>(h);
    return true;
}

bool parseScale(const char* text, double& scale) {
    char* end = nullptr;
    scale = std::strtod(text, &end);
    return end != text && *end == '\0' && scale >= 1.0 && scale <= 4.0;
}

} // namespace

int main(int argc, char** argv) {
    // As the program does.
    kvaros::useFewAllocatorArenas();
    const auto started = std::chrono::steady_clock::now();
    kvaros::bench::BenchOptions options;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--serial") {
            options.serialLoad = true;
        } else if (arg.starts_with("--")) {
            long value = 0;
            if (i + 1 >= argc) {
                return usage();
            }
            const char* text = argv[++i];
            if (arg == "--threads" && parseCount(text, 0, value)) {
                options.threads = static_cast<unsigned>(value);
            } else if (arg == "--repeat" && parseCount(text, 1, value)) {
                options.repeat = static_cast<int>(value);
            } else if (arg == "--draws" && parseCount(text, 1, value)) {
                options.draws = static_cast<int>(value);
            } else if (arg == "--notches" && parseCount(text, 1, value)) {
                options.notches = static_cast<int>(value);
            } else if (arg == "--rewraps" && parseCount(text, 1, value)) {
                options.rewraps = static_cast<int>(value);
            } else if ((arg == "--size" && parseSize(text, options)) ||
                       (arg == "--scale" && parseScale(text, options.scale))) {
                // parsed straight into options
            } else if (arg == "--piece-kib" && parseCount(text, 1, value)) {
                options.pieceKib = static_cast<unsigned>(value);
            } else if (arg == "--slow-ms" && parseCount(text, 0, value)) {
                options.slowMs = static_cast<int>(value);
            } else if (arg == "--points" && parseCount(text, 1, value) && value <= 999) {
                options.points = static_cast<int>(value);
            } else if (arg == "--chars" && parseCount(text, 1, value) && value <= 1 << 30) {
                options.chars = static_cast<int>(value);
            } else if (arg == "--outside" && parseCount(text, 1, value) && value <= 1 << 30) {
                options.outside = static_cast<int>(value);
            } else if (arg == "--opens" && parseCount(text, 1, value)) {
                options.opens = static_cast<int>(value);
            } else {
                return usage();
            }
        } else {
            words.emplace_back(arg);
        }
    }
    // atlas writes its own text.
    if (words.size() == 1 && words[0] == "atlas") {
        words.emplace_back();
    }
    if (words.size() < 2) {
        return usage();
    }
    const std::string& command = words[0];
    const std::string& file = words[1];
    const bool search = command == "search";
    if (words.size() != (search ? 3U : 2U)) {
        return usage();
    }

    // Fonts and the page need the toolkit, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The device pixel ratio of the page, as a HiDPI screen gives it.
    if ((command == "draw" || command == "panels" || command == "atlas") && options.scale != 1.0) {
        qputenv("QT_SCALE_FACTOR", QByteArray::number(options.scale));
    }
    int qtArgc = 1;
    std::unique_ptr<QGuiApplication> app;
    if (command == "draw") {
        app = std::make_unique<QApplication>(qtArgc, argv);
        return kvaros::bench::runDraw(file, options);
    }
    if (command == "panels") {
        app = std::make_unique<QApplication>(qtArgc, argv);
        return kvaros::bench::runPanels(file, options);
    }
    if (command == "atlas") {
        app = std::make_unique<QApplication>(qtArgc, argv);
        return kvaros::bench::runAtlas(options);
    }
    if (command == "extents") {
        app = std::make_unique<QApplication>(qtArgc, argv);
        return kvaros::bench::runExtents(file, options);
    }
    if (command == "open") {
        app = std::make_unique<QApplication>(qtArgc, argv);
        return kvaros::bench::runOpen(file, options, started);
    }
    if (command == "reopen") {
        app = std::make_unique<QApplication>(qtArgc, argv);
        return kvaros::bench::runReopen(file, options);
    }
    app = std::make_unique<QGuiApplication>(qtArgc, argv);
    if (command == "load") {
        return kvaros::bench::runLoad(file, options);
    }
    if (command == "detect") {
        return kvaros::bench::runDetect(file, options);
    }
    if (command == "rewrap") {
        return kvaros::bench::runRewrap(file, options);
    }
    if (command == "memory") {
        return kvaros::bench::runRewrapMemory(file, options);
    }
    if (search) {
        return kvaros::bench::runSearch(file, words[2], options);
    }
    return usage();
}
