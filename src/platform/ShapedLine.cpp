#include "ShapedLine.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextOption>

#include <unicode/uchar.h>

#include <algorithm>
#include <tuple>

#include <cmath>
#include <limits>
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

void layOutShapedLine(QTextLayout& layout, double width) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // The direction the toolkit takes for the line is that of its first strong character.
    const bool fromRight = width > 0 && layout.text().isRightToLeft();
    option.setAlignment((fromRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    option.setTextDirection(Qt::LayoutDirectionAuto);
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

ShapedGlyphs shapeLine(std::string_view utf8, const QFont& font, double width,
                       std::vector<QRawFont>* rawFonts) {
    QTextLayout layout(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), font);
    layOutShapedLine(layout, width);
    ShapedGlyphs shaped;
    shaped.fromRight = layout.text().isRightToLeft();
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

std::uint64_t ShapedLines::width(const char* text, std::size_t size) const {
    QTextLayout layout(QString::fromUtf8(text, static_cast<qsizetype>(size)), font_);
    layOutShapedLine(layout);
    return shapedWidthUnits(layout);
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
    QTextLayout layout(s, font_);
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
