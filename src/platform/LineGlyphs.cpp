/*
 * Measures and places UTF-8 lines by a GlyphTable's wide advances. Both functions sum whole units
 * from the line's start and divide only to compare or to give pixels, so rounding does not build
 * up along a line. Without wide advances each returns an empty result.
 */
#include "LineGlyphs.h"

#include <Utf8.h>

#include <vector>

namespace kvaros::platform {

std::pair<std::size_t, double> visibleUtf8(const GlyphTable& glyphs, std::string_view text,
                                           std::int32_t room) {
    if (!glyphs.advances().wide) {
        return {0, 0.0};
    }
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const auto& wide = *glyphs.advances().wide;
    std::uint64_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // Tested before the character is added, so one starting at or before room counts whole:
        // with room 10 and advances of 6 pixels, two characters are taken and the length is 12. A
        // negative room takes none.
        if (static_cast<double>(units) / document::kUnitsPerPixel > room) {
            break;
        }
        units += wide.units[document::decodeUtf8(s, i, text.size())];
    }
    return {i, static_cast<double>(units) / document::kUnitsPerPixel};
}

QList<QGlyphRun> utf8GlyphRuns(const GlyphTable& glyphs, std::string_view text, double ascent) {
    if (!glyphs.advances().wide || glyphs.fonts().empty()) {
        return {};
    }
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const auto& wide = *glyphs.advances().wide;
    const std::size_t fonts = glyphs.fonts().size();
    std::vector<QList<quint32>> indexes(fonts);
    std::vector<QList<QPointF>> positions(fonts);
    indexes[0].reserve(static_cast<qsizetype>(text.size()));
    positions[0].reserve(static_cast<qsizetype>(text.size()));
    // One running position serves all fonts, so a fallback glyph also moves the first font's next
    // glyph along.
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = document::decodeUtf8(s, i, text.size());
        const GlyphTable::WideGlyph g = glyphs.wideGlyph(c);
        const std::size_t f = g.font < fonts ? g.font : 0;
        indexes[f].push_back(g.glyph);
        positions[f].push_back(
            QPointF(static_cast<double>(units) / document::kUnitsPerPixel, ascent));
        units += wide.units[c];
    }
    QList<QGlyphRun> runs;
    for (std::size_t f = 0; f < fonts; ++f) {
        // The first font's run stays even when empty, so an empty line still gives one run.
        if (indexes[f].isEmpty() && f != 0) {
            continue;
        }
        QGlyphRun run;
        run.setRawFont(glyphs.fonts()[f]);
        run.setGlyphIndexes(indexes[f]);
        run.setPositions(positions[f]);
        runs.push_back(run);
    }
    return runs;
}

} // namespace kvaros::platform
