// load, rewrap and search: the text store and the search core, as the window drives them,
// without the window.
#include "BenchCommands.h"
#include "ProcessStats.h"

#include <Canonical.h>
#include <CaseFold.h>
#include <CodePage.h>
#include <EncodingDetection.h>
#include <FileLoader.h>
#include <Font.h>
#include <GlyphTable.h>
#include <LineSearch.h>
#include <Parallel.h>
#include <Search.h>
#include <TextDecoding.h>
#include <TextStore.h>
#include <Utf8Search.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace kvaros::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kLoadWidth = 1900;
constexpr int kRewrapWidth = 1000;
constexpr int kRewrapPoints = 20;

std::uint64_t unitsOf(int pixels) {
    return static_cast<std::uint64_t>(pixels) * document::kUnitsPerPixel;
}

// The viewer's starting text font at 96 pixels per inch.
QFont startingFont(int points) {
    platform::Font font(96);
    font.Name = QStringLiteral("Arial");
    font.setSize(points);
    return font.toQFont();
}

// Its glyphs for the store's encoding.
platform::GlyphTable glyphsAt(int points, const document::TextStore* store = nullptr) {
    if (store == nullptr) {
        return platform::GlyphTable(startingFont(points));
    }
    return platform::GlyphTable(startingFont(points), store->encoding(), store->characters(),
                                store->alphabet());
}

struct Loaded {
    document::TextStore store;
    platform::GlyphTable glyphs;
    double readMs = 0;
    double decodeMs = 0;
    double wrapMs = 0;
};

// Read, detect and decode, wrap at the load width in the starting font, count: what opening
// a file costs. As in the viewer, the pieces of a text in a code page are wrapped while later
// ones are read: read_ms is that whole load, wrap_ms what is left after it. Read then wrap
// (`serial`) is the way it was done before, kept for comparison.
std::optional<Loaded> loadAndWrap(const std::string& file, unsigned threads, bool serial = false,
                                  unsigned pieceKib = 0) {
    Loaded loaded;
    document::LoadOptions options;
    options.threads = threads;
    if (pieceKib != 0) {
        options.pieceBytes = std::size_t{pieceKib} << 10;
    }
    // What a freshly started window wraps for as it reads: the default code page only; a text
    // found to be in another is wrapped after the read, as in the window.
    document::WrapLayout layout;
    layout.advances = platform::GlyphTable(startingFont(12)).advances();
    layout.widthUnits = unitsOf(kLoadWidth);
    const std::vector<document::WrapLayout> layouts{layout};
    // A UTF-8 text is held in Windows-1251 where that has all its characters, as in the window.
    document::Holding holding;
    holding.toUnicode = &platform::toUnicodeTable(holding.encoding);
    holding.layout = layout;
    holding.advancesOf = [](const document::Alphabet& alphabet) {
        return platform::GlyphTable(startingFont(12), document::Encoding::Utf8, {},
                                    std::make_shared<const document::Alphabet>(alphabet))
            .advances();
    };
    const auto start = Clock::now();
    if (!serial) {
        options.wrapFor = [&layouts](std::string_view head) {
            return document::layoutForHead(head, std::nullopt, layouts);
        };
        options.holdUtf8 = document::HoldUtf8{holding, std::nullopt};
    }
    document::LoadResult result = document::loadRegularFile(file, options);
    if (result.error != document::LoadError::None) {
        std::fprintf(stderr, "cannot load %s (error %d)\n", file.c_str(),
                     static_cast<int>(result.error));
        return std::nullopt;
    }
    loaded.readMs = millisecondsSince(start);
    const auto decodeStart = Clock::now();
    document::DecodedText decoded = document::decodeLoaded(result, std::nullopt, threads, holding);
    if (decoded.lines) {
        result.index = std::move(decoded.lines);
        result.layout = decoded.linesLayout;
    }
    loaded.store.setText(std::move(decoded.text), decoded.encoding, std::move(decoded.characters),
                         std::move(decoded.alphabet));
    loaded.decodeMs = millisecondsSince(decodeStart);
    const auto wrapStart = Clock::now();
    loaded.glyphs = glyphsAt(12, &loaded.store);
    loaded.store.setThreadCount(threads);
    loaded.store.setLayout(loaded.glyphs.advances(), unitsOf(kLoadWidth));
    if (result.index && !loaded.store.holdsUtf8() &&
        result.layout.advances == loaded.glyphs.advances()) {
        loaded.store.adoptLines(std::move(*result.index));
    }
    loaded.store.wrap();
    loaded.wrapMs = millisecondsSince(wrapStart);
    return loaded;
}

void printLoad(const Loaded& loaded) {
    const auto bytes = static_cast<double>(loaded.store.text().size());
    const double total = loaded.readMs + loaded.decodeMs + loaded.wrapMs;
    printFigure("bytes", bytes);
    printFigure("utf8", loaded.store.holdsUtf8() ? 1 : 0);
    printFigure("read_as_utf8", loaded.store.encoding() == document::Encoding::Utf8 ? 1 : 0);
    printFigure("read_ms", loaded.readMs);
    printFigure("decode_ms", loaded.decodeMs);
    printFigure("wrap_ms", loaded.wrapMs);
    printFigure("load_ms", total);
    printFigure("load_gbps", total > 0 ? bytes / (total * 1e6) : 0);
    printFigure("display_lines", static_cast<double>(loaded.store.displayLineCount()));
    printFigure("line_count", static_cast<double>(loaded.store.lineCount()));
}

// loadAndWrap, then the load's figures printed.
std::optional<Loaded> loadAndPrint(const std::string& file, unsigned threads, bool serial = false,
                                   unsigned pieceKib = 0) {
    std::optional<Loaded> loaded = loadAndWrap(file, threads, serial, pieceKib);
    if (loaded) {
        printLoad(*loaded);
    }
    return loaded;
}

// Times fn() `repeat` times after prepare() each time; prints the median and the first.
template <class Prepare, class Fn>
void timeRepeated(const char* name, int repeat, const Prepare& prepare, const Fn& fn) {
    std::vector<double> times;
    for (int r = 0; r < repeat; ++r) {
        prepare();
        const auto start = Clock::now();
        fn();
        times.push_back(millisecondsSince(start));
    }
    const std::string base(name);
    printFigure((base + "_ms").c_str(), median(times));
    printFigure((base + "_first_ms").c_str(), times.front());
    printFigure((base + "_min_ms").c_str(), quantile(times, 0));
}

} // namespace

int runLoad(const std::string& file, const BenchOptions& options) {
    const std::optional<Loaded> loaded =
        loadAndPrint(file, options.threads, options.serialLoad, options.pieceKib);
    if (!loaded) {
        return 1;
    }
    // The budget: the text itself, four bytes a display line, and 64 MiB for everything else.
    const double limit = static_cast<double>(loaded->store.text().size()) +
                         4.0 * static_cast<double>(loaded->store.displayLineCount()) + 64 * kMiB;
    printFigure("private_limit_mib", limit / kMiB);
    printProcessFigures(document::resolveThreadCount(options.threads));
    return 0;
}

int runRewrap(const std::string& file, const BenchOptions& options) {
    std::optional<Loaded> loaded = loadAndPrint(file, options.threads);
    if (!loaded) {
        return 1;
    }
    document::TextStore& store = loaded->store;
    const platform::GlyphTable& glyphs = loaded->glyphs;
    const auto start = Clock::now();
    const platform::GlyphTable larger = glyphsAt(kRewrapPoints, &store);
    printFigure("glyph_table_ms", millisecondsSince(start));

    // Each re-wrap starts from the layout the file was opened with, as a first change would.
    auto back = [&] {
        store.setLayout(glyphs.advances(), unitsOf(kLoadWidth));
        store.wrap();
    };
    std::int64_t widthLines = 0;
    std::int64_t fontLines = 0;
    timeRepeated("rewrap_width", options.repeat, back, [&] {
        store.setLayout(glyphs.advances(), unitsOf(kRewrapWidth));
        store.wrap();
        widthLines = store.lineCount();
    });
    timeRepeated("rewrap_font", options.repeat, back, [&] {
        store.setLayout(larger.advances(), unitsOf(kLoadWidth));
        store.wrap();
        fontLines = store.lineCount();
    });
    printFigure("rewrap_width_lines", static_cast<double>(widthLines));
    printFigure("rewrap_font_lines", static_cast<double>(fontLines));
    printProcessFigures(document::resolveThreadCount(options.threads));
    return 0;
}

// The budget: the text itself, four bytes a display line, and 64 MiB for everything else; while
// a re-wrap runs, four bytes a line of the larger of the old and the new wrap.
int runRewrapMemory(const std::string& file, const BenchOptions& options) {
    std::optional<Loaded> loaded = loadAndPrint(file, options.threads);
    if (!loaded) {
        return 1;
    }
    document::TextStore& store = loaded->store;
    const platform::GlyphTable& glyphs = loaded->glyphs;
    const auto text = static_cast<double>(store.text().size());
    auto budget = [text](std::int64_t lines) {
        return text + 4.0 * static_cast<double>(lines) + 64 * kMiB;
    };
    const double afterLoad = static_cast<double>(readMemoryStats().privateBytes);
    printFigure("private_after_load_mib", afterLoad / kMiB);
    printFigure("private_limit_mib", budget(store.displayLineCount()) / kMiB);

    // Widths and fonts in turn, as a user trying sizes would; each a real re-wrap.
    const platform::GlyphTable medium = glyphsAt(16, &store);
    const platform::GlyphTable larger = glyphsAt(kRewrapPoints, &store);
    struct Step {
        const platform::GlyphTable* glyphs;
        int width;
    };
    const Step steps[] = {
        {&glyphs, kRewrapWidth}, {&larger, kLoadWidth}, {&medium, 1400}, {&glyphs, kLoadWidth}};
    const bool peakReset = resetPeak();
    double worstPrivate = 0; // the largest share of its budget after a re-wrap
    double worstPrivateMib = 0;
    double peakLimit = 0;
    for (int r = 0; r < options.rewraps; ++r) {
        const Step& step = steps[static_cast<std::size_t>(r) % std::size(steps)];
        const std::int64_t before = store.displayLineCount();
        store.setLayout(step.glyphs->advances(), unitsOf(step.width));
        store.wrap();
        const std::int64_t after = store.displayLineCount();
        const double now = static_cast<double>(readMemoryStats().privateBytes);
        worstPrivate = std::max(worstPrivate, now / budget(after));
        worstPrivateMib = std::max(worstPrivateMib, now / kMiB);
        peakLimit = std::max(peakLimit, budget(std::max(before, after)));
    }
    const double peak = static_cast<double>(readMemoryStats().peak);
    printFigure("rewraps", options.rewraps);
    printFigure("private_after_rewraps_mib", worstPrivateMib);
    printFigure("private_after_rewraps_share", worstPrivate);
    // Without the reset the peak also holds the load's; it can only be higher then.
    printFigure("peak_reset", peakReset ? "yes" : "no");
    printFigure("peak_rewrap_mib", peak / kMiB);
    printFigure("peak_rewrap_limit_mib", peakLimit / kMiB);
    printFigure("peak_rewrap_share", peakLimit > 0 ? peak / peakLimit : 0);
    printProcessFigures(document::resolveThreadCount(options.threads));
    return 0;
}

int runSearch(const std::string& file, const std::string& utf8Term, const BenchOptions& options) {
    std::optional<Loaded> loaded = loadAndPrint(file, options.threads);
    if (!loaded) {
        return 1;
    }
    const document::TextStore& store = loaded->store;
    const std::optional<std::string> term =
        platform::encodeText(QString::fromUtf8(utf8Term), store);
    if (!term && store.holdsUtf8()) {
        std::fprintf(stderr, "the term has no form in the text's encoding\n");
        return 2;
    }
    const std::int64_t n = store.lineCount();
    search::ScanOptions scan;
    scan.threads = options.threads;

    std::optional<std::int64_t> down;
    std::optional<std::int64_t> up;
    auto nothing = [] {};
    if (store.holdsUtf8()) {
        const std::vector<char16_t>& fold = platform::planeCaseFold();
        const std::u16string folded = search::prepareUtf8Term(*term, fold);
        timeRepeated("search_down", options.repeat, nothing,
                     [&] { down = search::findDownUtf8(store, fold, folded, 0, n, scan); });
        timeRepeated("search_up", options.repeat, nothing,
                     [&] { up = search::findUpUtf8(store, fold, folded, n - 1, 0, scan); });
    } else {
        // As the window: each spelling of the term the alphabet can write.
        search::Folds folds;
        folds.codePage.upper = platform::upperTable(store);
        const QString text = QString::fromUtf8(utf8Term);
        const std::u16string typed(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<std::size_t>(text.size()));
        std::vector<std::string> spellings;
        for (const std::u16string& spelling : search::spellingsIn(typed, [&](char16_t c) {
                 return platform::encodeText(QString(QChar(c)), store).has_value();
             })) {
            if (auto bytes =
                    platform::encodeText(QString(reinterpret_cast<const QChar*>(spelling.data()),
                                                 static_cast<qsizetype>(spelling.size())),
                                         store)) {
                spellings.push_back(std::move(*bytes));
            }
        }
        timeRepeated("search_down", options.repeat, nothing, [&] {
            down = search::findAny(store, folds, spellings, 0, n, search::Direction::Down, scan);
        });
        timeRepeated("search_up", options.repeat, nothing, [&] {
            up = search::findAny(store, folds, spellings, n - 1, 0, search::Direction::Up, scan);
        });
        printFigure("search_spellings", static_cast<double>(spellings.size()));
    }
    printFigure("search_down_found", static_cast<double>(down.value_or(-1)));
    printFigure("search_up_found", static_cast<double>(up.value_or(-1)));
    printProcessFigures(document::resolveThreadCount(options.threads));
    return 0;
}

// The detection alone, on a file already in memory: it reads a fixed sample, whatever the size.
int runDetect(const std::string& file, const BenchOptions& options) {
    document::LoadResult result = document::loadRegularFile(file, options.threads);
    if (result.error != document::LoadError::None) {
        std::fprintf(stderr, "cannot load %s\n", file.c_str());
        return 1;
    }
    document::DetectedEncoding found;
    auto nothing = [] {};
    timeRepeated("detect", std::max(options.repeat, 5), nothing,
                 [&] { found = document::detectEncoding(result.text.data(), result.text.size()); });
    printFigure("bytes", static_cast<double>(result.text.size()));
    printFigure("detected", static_cast<double>(found.encoding));
    return 0;
}

} // namespace kvaros::bench
