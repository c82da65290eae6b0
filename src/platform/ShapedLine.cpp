#include "ShapedLine.h"

#include <Shaping.h>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextOption>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <tuple>
#include <utility>

namespace kvaros::platform {

namespace {

// The character at s[i] and how many units of UTF-16 it takes.
std::pair<char32_t, qsizetype> characterAt(const QString& s, qsizetype i) {
    if (i >= s.size()) {
        return {0, 0};
    }
    const QChar a = s[i];
    if (a.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        return {QChar::surrogateToUcs4(a, s[i + 1]), 2};
    }
    return {a.unicode(), 1};
}

bool hasProperty(char32_t c, UProperty property) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), property) != 0;
}

// Whether an emoji cluster starting with c, followed by next, shows as an emoji.
bool startsEmoji(char32_t c, char32_t next) {
    if (next == 0xFE0E) {
        return false; // asked for as text
    }
    if (next == 0xFE0F) {
        return hasProperty(c, UCHAR_EMOJI);
    }
    return c >= 0x2000 && hasProperty(c, UCHAR_EMOJI_PRESENTATION);
}

// Where the emoji cluster whose first character ends at i ends: selectors, skin tones,
// keycaps, tags, the second of a pair of regional indicators, and characters joined on.
qsizetype clusterEnd(const QString& s, qsizetype i, char32_t first) {
    const auto regional = [](char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };
    bool pairDone = !regional(first);
    for (;;) {
        const auto [c, n] = characterAt(s, i);
        if (n == 0) {
            return i;
        }
        if (c == 0xFE0F || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F) ||
            hasProperty(c, UCHAR_EMOJI_MODIFIER)) {
            i += n;
        } else if (!pairDone && regional(c)) {
            pairDone = true;
            i += n;
        } else if (c == 0x200D) {
            const auto [joined, m] = characterAt(s, i + n);
            if (m == 0 || !hasProperty(joined, UCHAR_EMOJI)) {
                return i;
            }
            i += n + m;
        } else {
            return i;
        }
    }
}

} // namespace

bool readsFromRight(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).isRightToLeft();
}

const QString& colourEmojiFamily() {
    static const QString family = [] {
        for (const QString& name : QFontDatabase::families()) {
            if (!name.contains(QStringLiteral("emoji"), Qt::CaseInsensitive)) {
                continue;
            }
            const QRawFont raw = QRawFont::fromFont(QFont(name));
            for (const char* table : {"CBDT", "COLR", "sbix"}) {
                if (!raw.fontTable(table).isEmpty()) {
                    return name;
                }
            }
        }
        return QString();
    }();
    return family;
}

void useColourEmoji(QTextLayout& layout) {
    const QString& family = colourEmojiFamily();
    if (family.isEmpty()) {
        return;
    }
    const QString& s = layout.text();
    QList<QTextLayout::FormatRange> ranges;
    for (qsizetype i = 0; i < s.size();) {
        const auto [c, n] = characterAt(s, i);
        const char32_t next = characterAt(s, i + n).first;
        if (c < 0x23 || !startsEmoji(c, next)) {
            i += n;
            continue;
        }
        const qsizetype end = clusterEnd(s, i + n, c);
        if (!ranges.isEmpty() && ranges.back().start + ranges.back().length == i) {
            ranges.back().length = static_cast<int>(end - ranges.back().start);
        } else {
            QTextLayout::FormatRange r;
            r.start = static_cast<int>(i);
            r.length = static_cast<int>(end - i);
            r.format.setFontFamilies({family, layout.font().family()});
            ranges.push_back(r);
        }
        i = end;
    }
    if (!ranges.isEmpty()) {
        layout.setFormats(ranges);
    }
}

void layOutShapedLine(QTextLayout& layout, double width, Qt::LayoutDirection direction) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // Unless told, the direction the toolkit takes for the line is that of its first strong
    // character.
    const bool fromRight = direction == Qt::RightToLeft ||
                           (direction == Qt::LayoutDirectionAuto && layout.text().isRightToLeft());
    option.setAlignment((width > 0 && fromRight ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignAbsolute);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    useColourEmoji(layout);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(width > 0 ? width : std::numeric_limits<int>::max() / 256.0);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

std::uint64_t shapedWidthUnits(const QTextLayout& layout) {
    if (layout.lineCount() == 0) {
        return 0;
    }
    const double w = layout.lineAt(0).naturalTextWidth();
    return static_cast<std::uint64_t>(std::llround(std::max(0.0, w) * document::kUnitsPerPixel));
}

ShapedGlyphs shapeLine(std::string_view utf8, const QFont& font, double width, bool fromRight,
                       std::vector<QRawFont>* rawFonts) {
    QTextLayout layout(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), font);
    layOutShapedLine(layout, width, fromRight ? Qt::RightToLeft : Qt::LeftToRight);
    ShapedGlyphs shaped;
    shaped.fromRight = fromRight;
    if (layout.lineCount() == 0) {
        return shaped;
    }
    shaped.widthUnits = shapedWidthUnits(layout);
    shaped.start = layout.lineAt(0).naturalTextRect().left();
    const double baseline = layout.lineAt(0).ascent();
    // The toolkit gives a line's runs, one a font, in the order of its font engines' places
    // in memory; glyphs that overlap (a mark from another font over its letter) would blend
    // in another order from one run of the program to the next. Runs are taken by face.
    struct Run {
        QGlyphRun glyphs;
        ShapedGlyphs::Face face;
        double x = 0;
    };
    std::vector<Run> runs;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<QPointF> positions = run.positions();
        runs.push_back({run,
                        {raw.familyName(), raw.styleName(), raw.pixelSize()},
                        positions.isEmpty() ? 0.0 : positions.front().x()});
    }
    std::ranges::sort(runs, [](const Run& a, const Run& b) {
        return std::tie(a.face.family, a.face.style, a.face.pixelSize, a.x) <
               std::tie(b.face.family, b.face.style, b.face.pixelSize, b.x);
    });
    for (const Run& run : runs) {
        auto f = static_cast<std::size_t>(
            std::find(shaped.faces.begin(), shaped.faces.end(), run.face) - shaped.faces.begin());
        if (f == shaped.faces.size()) {
            shaped.faces.push_back(run.face);
            if (rawFonts != nullptr) {
                rawFonts->push_back(run.glyphs.rawFont());
            }
        }
        const QList<quint32> indexes = run.glyphs.glyphIndexes();
        const QList<QPointF> positions = run.glyphs.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            shaped.glyphs.push_back({static_cast<std::uint32_t>(f), indexes[i], positions[i].x(),
                                     positions[i].y() - baseline});
        }
    }
    return shaped;
}

namespace {

std::int64_t unitsOf(double pixels) {
    return std::llround(pixels * document::kUnitsPerPixel);
}

} // namespace

// The natural width and the advance of text laid out as a shaped line.
struct ShapedLines::LineMeasure {
    std::int64_t natural = 0;
    std::int64_t advance = 0;
};

namespace {

ShapedLines::LineMeasure measureLine(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layOutShapedLine(layout);
    if (layout.lineCount() == 0) {
        return {};
    }
    const QTextLine line = layout.lineAt(0);
    return {unitsOf(line.naturalTextWidth()), unitsOf(line.horizontalAdvance())};
}

} // namespace

ThreadFonts::ThreadFonts(const QFont& font, std::size_t copies) {
    fonts_.reserve(copies);
    for (std::size_t k = 0; k < copies; ++k) {
        // A change and its undoing make the copy a font of its own, not a share of the other.
        QFont copy = font;
        const QFont::Weight weight = font.weight();
        copy.setWeight(weight == QFont::Bold ? QFont::Normal : QFont::Bold);
        copy.setWeight(weight);
        fonts_.push_back(copy);
    }
}

const QFont& ThreadFonts::forThisThread() const {
    static std::atomic<std::size_t> threads{0};
    thread_local const std::size_t slot = threads.fetch_add(1, std::memory_order_relaxed);
    return fonts_[slot % fonts_.size()];
}

ShapedLines::ShapedLines(const QFont& font) : font_(font) {
    static std::atomic<std::uint64_t> made{0};
    id_ = made.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Made when a line is first shaped: a table of a text that needs none costs nothing more.
void ShapedLines::prepare() const {
    std::call_once(prepared_, [this] {
        fonts_.emplace(font_);
        space_ = static_cast<std::uint64_t>(
            std::max<std::int64_t>(0, measureLine(QStringLiteral(" "), font_).advance));
        // A tab at the line's start reaches the first stop: the distance between stops.
        tab_ = static_cast<std::uint64_t>(
            std::max<std::int64_t>(0, measureLine(QStringLiteral("\t"), font_).advance));
    });
}

std::uint64_t ShapedLines::spaceAdvance() const {
    prepare();
    return space_;
}

std::uint64_t ShapedLines::tabDistance() const {
    prepare();
    return tab_;
}

// A word's advances and the ink its last glyph adds at a line's end; and how much a space
// before it or after it, shaped with it, changes the sum: kerning with a space.
const QFont& ShapedLines::threadFont() const {
    prepare();
    return fonts_->forThisThread();
}

// A word that needs no shaping starts and ends with the glyphs of its first and last
// characters: their kerning with a space is found once for each character.
document::ShapedWord ShapedLines::shapeWord(const QString& word, bool plain) const {
    const LineMeasure alone = measureLine(word, threadFont());
    document::ShapedWord w;
    w.advance = static_cast<std::uint64_t>(std::max<std::int64_t>(0, alone.advance));
    w.bearing =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, alone.natural - alone.advance));
    std::uint64_t edges = 0;
    if (plain) {
        const QList<uint> chars = word.toUcs4();
        if (!chars.empty()) {
            edges = edgeOf(chars.front(), true) + edgeOf(chars.back(), false);
        }
    } else {
        edges = edgesOf(word, alone);
    }
    w.edges = edges +
              static_cast<std::uint64_t>(std::max<std::int64_t>(0, alone.advance - alone.natural));
    return w;
}

// How far a space before the text and one after it, shaped with it, move its sum.
std::uint64_t ShapedLines::edgesOf(const QString& text, const LineMeasure& alone) const {
    const LineMeasure before = measureLine(u' ' + text, threadFont());
    const LineMeasure after = measureLine(text + u' ', threadFont());
    const auto space = static_cast<std::int64_t>(space_);
    const std::int64_t left = before.natural - space - alone.natural;
    const std::int64_t right = after.advance - space - alone.advance;
    return static_cast<std::uint64_t>(std::abs(left) + std::abs(right));
}

std::uint64_t ShapedLines::edgeOf(char32_t c, bool left) const {
    {
        const std::lock_guard lock(edgesLock_);
        const auto it = edges_.find(c);
        if (it != edges_.end()) {
            return left ? it->second.first : it->second.second;
        }
    }
    const QString text = QString::fromUcs4(&c, 1);
    const LineMeasure alone = measureLine(text, threadFont());
    const LineMeasure before = measureLine(u' ' + text, threadFont());
    const LineMeasure after = measureLine(text + u' ', threadFont());
    const auto space = static_cast<std::int64_t>(space_);
    const auto l = static_cast<std::uint64_t>(std::abs(before.natural - space - alone.natural));
    const auto r = static_cast<std::uint64_t>(std::abs(after.advance - space - alone.advance));
    const std::lock_guard lock(edgesLock_);
    edges_.emplace(c, std::pair{l, r});
    return left ? l : r;
}

namespace {

// A thread's own words: open addressing over a power of two slots, the words' bytes in one
// string, so that a look-up that finds its word touches a slot and those bytes only.
class LocalWords {
public:
    const document::ShapedWord* find(std::string_view key, std::uint64_t hash) const {
        if (slots_.empty()) {
            return nullptr;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.hash == 0) {
                return nullptr;
            }
            if (slot.hash == hash && slot.size == key.size() &&
                std::memcmp(bytes_.data() + slot.offset, key.data(), key.size()) == 0) {
                return &slot.word;
            }
        }
    }
    // Up to kMaxWords words, the first met, mostly the frequent ones: about a MiB a thread.
    void add(std::string_view key, std::uint64_t hash, const document::ShapedWord& word) {
        if (count_ >= kMaxWords || key.size() > 0xFFFF) {
            return;
        }
        if (2 * (count_ + 1) > slots_.size()) {
            grow();
        }
        place(Slot{hash, static_cast<std::uint32_t>(bytes_.size()),
                   static_cast<std::uint32_t>(key.size()), word});
        bytes_.append(key);
        ++count_;
    }
    void clear() {
        slots_.clear();
        bytes_.clear();
        count_ = 0;
    }

private:
    static constexpr std::size_t kMaxWords = std::size_t{1} << 14;
    struct Slot {
        std::uint64_t hash = 0; // 0: empty
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        document::ShapedWord word;
    };
    void place(const Slot& slot) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slot.hash & mask;
        while (slots_[i].hash != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = slot;
    }
    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(1024, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.hash != 0) {
                place(slot);
            }
        }
    }
    std::vector<Slot> slots_;
    std::string bytes_;
    std::size_t count_ = 0;
};

} // namespace

// Each thread looks in a cache of its own first, so that the shared one, and its lock, is
// asked only for words the thread has not met yet.
bool ShapedLines::word(const char* text, std::size_t size, document::ShapedWord& out) const {
    const std::string_view key(text, size);
    const std::uint64_t hash = Hash{}(key) | 1;
    struct Local {
        std::uint64_t owner = 0;
        LocalWords words;
    };
    thread_local Local local;
    if (local.owner != id_) {
        local.words.clear();
        local.owner = id_;
    }
    if (const document::ShapedWord* w = local.words.find(key, hash)) {
        out = *w;
        return true;
    }
    const auto keepLocally = [&] { local.words.add(key, hash, out); };
    Shard& shard = shards_[Hash{}(key) % kShards];
    {
        const std::shared_lock lock(shard.lock);
        const auto it = shard.words.find(key);
        if (it != shard.words.end()) {
            out = it->second;
            keepLocally();
            return true;
        }
    }
    // Shaped outside the lock: two threads may shape the same word, to the same measure.
    out = shapeWord(QString::fromUtf8(text, static_cast<qsizetype>(size)),
                    !document::lineNeedsShaping(text, size));
    const std::size_t cost = size + 64;
    if (keptBytes_.fetch_add(cost, std::memory_order_relaxed) + cost <= kMaxKeptBytes) {
        const std::unique_lock lock(shard.lock);
        shard.words.emplace(key, out);
    } else {
        keptBytes_.fetch_sub(cost, std::memory_order_relaxed);
    }
    keepLocally();
    return true;
}

std::uint64_t ShapedLines::width(const char* text, std::size_t size) const {
    const LineMeasure m =
        measureLine(QString::fromUtf8(text, static_cast<qsizetype>(size)), threadFont());
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, m.natural));
}

// The toolkit breaks the text as an editor breaks a paragraph, by the widths of its shaping.
void ShapedLines::breaks(const char* text, std::size_t size, std::uint64_t width,
                         std::vector<std::size_t>& starts,
                         std::vector<std::uint64_t>& widths) const {
    const QString s = QString::fromUtf8(text, static_cast<qsizetype>(size));
    // The byte offset of each UTF-16 position.
    std::vector<std::size_t> bytes(static_cast<std::size_t>(s.size()) + 1, size);
    {
        const auto* u = reinterpret_cast<const unsigned char*>(text);
        std::size_t b = 0;
        qsizetype k = 0;
        while (b < size && k < s.size()) {
            bytes[static_cast<std::size_t>(k)] = b;
            const unsigned char lead = u[b];
            const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            k += n == 4 ? 2 : 1;
            b = std::min(size, b + n);
        }
    }
    QTextLayout layout(s, threadFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    useColourEmoji(layout);
    const double w = static_cast<double>(width) / document::kUnitsPerPixel;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(w);
        if (line.textStart() > 0) {
            starts.push_back(bytes[static_cast<std::size_t>(line.textStart())]);
        }
        widths.push_back(static_cast<std::uint64_t>(
            std::llround(std::max(0.0, line.naturalTextWidth()) * document::kUnitsPerPixel)));
    }
    layout.endLayout();
}

} // namespace kvaros::platform
