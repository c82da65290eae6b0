#include "ShapedLine.h"

#include <QGlyphRun>
#include <QTextOption>

#include <algorithm>
#include <tuple>

#include <cmath>
#include <limits>

namespace kvaros::platform {

void layOutShapedLine(QTextLayout& layout) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(std::numeric_limits<int>::max() / 256.0);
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

ShapedGlyphs shapeLine(std::string_view utf8, const QFont& font, std::vector<QRawFont>* rawFonts) {
    QTextLayout layout(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), font);
    layOutShapedLine(layout);
    ShapedGlyphs shaped;
    if (layout.lineCount() == 0) {
        return shaped;
    }
    shaped.widthUnits = shapedWidthUnits(layout);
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
