#include "GlyphTable.h"

#include "CodePage.h"

#include <QFontMetricsF>

#include <cmath>

namespace kvaros::platform {

GlyphTable::GlyphTable(const QFont& font) : raw_(QRawFont::fromFont(font)) {
    const auto& unicode = cp1251ToUnicode();
    QString chars(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b) {
        chars[b] = QChar(unicode[static_cast<std::size_t>(b)]);
    }
    const QFontMetricsF metrics(font);
    ascent_ = metrics.ascent();
    cell_ = metrics.ascent() + metrics.descent();
    if (!raw_.isValid()) {
        return;
    }
    const QList<quint32> indexes = raw_.glyphIndexesForString(chars);
    if (indexes.size() != 256) {
        return;
    }
    QList<quint32> glyphs(indexes);
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs);
    for (int b = 0; b < 256; ++b) {
        const auto i = static_cast<std::size_t>(b);
        glyphs_[i] = glyphs[b];
        const double px = advances.size() == 256 ? advances[b].x() : 0.0;
        advances_.units[i] =
            static_cast<std::uint32_t>(std::lround(std::max(0.0, px) * document::kUnitsPerPixel));
    }
}

} // namespace kvaros::platform
