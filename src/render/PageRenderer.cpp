#include "PageRenderer.h"

#include <QGlyphRun>
#include <QPainter>

namespace kvaros::render {

PageRenderer::PageRenderer(const platform::GlyphTable& glyphs, const platform::Font& font)
    : glyphs_(glyphs), font_(font) {}

void PageRenderer::compose(const View& view, const LineText& lineText, QImage& image) {
    const bool quarter = view.angle == 90 || view.angle == 270;
    PageComposer::Layout layout;
    layout.wrapGeneration = view.wrapGeneration;
    layout.font = font_;
    layout.page = view.page;
    layout.room = quarter ? view.height : view.width;
    layout.extent = quarter ? view.width : view.height;
    layout.lineStep = view.lineStep;
    layout.lines = view.lines;
    layout.cellHeight = glyphs_.cellHeight();
    layout.intoPage = view.angle == 0;
    const std::int32_t room = layout.room;
    composer_.compose(
        layout, view.top, view.stored, view.angle, image,
        [this, room, &lineText](std::int64_t line) { return DrawLineStrip(lineText(line), room); });
}

// The bytes of text that can show in room pixels along the line, and their length.
std::pair<std::size_t, double> PageRenderer::VisiblePart(std::string_view text,
                                                         std::int32_t room) const {
    std::uint64_t units = 0;
    std::size_t count = 0;
    for (const char c : text) {
        if (static_cast<double>(units) / document::kUnitsPerPixel > room) {
            break;
        }
        units += glyphs_.advances().units[static_cast<unsigned char>(c)];
        ++count;
    }
    return {count, static_cast<double>(units) / document::kUnitsPerPixel};
}

// One line drawn upright on a transparent strip just large enough for it.
LineStrip PageRenderer::DrawLineStrip(std::string_view text, std::int32_t room) const {
    LineStrip strip;
    const auto [count, length] = VisiblePart(text, room);
    if (count == 0) {
        return strip;
    }
    const QRectF box(0, 0, length, glyphs_.cellHeight());
    const int m = PageComposer::kStripMargin;
    const QRect bounds = box.toAlignedRect().adjusted(-m, -m, m, m);
    strip.image = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    strip.image.fill(Qt::transparent);
    strip.offset = bounds.topLeft();
    QPainter canvas(&strip.image);
    DrawRotatedLine(canvas, text.substr(0, count), -bounds.x(), -bounds.y());
    return strip;
}

// Draws one line upright with its reference point, the start of the text on the side of the
// character tops, at (x, y). Glyphs are placed by the same advances the wrap measured.
void PageRenderer::DrawRotatedLine(QPainter& canvas, std::string_view text, std::int32_t x,
                                   std::int32_t y) const {
    const double ascent = glyphs_.ascent();
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(static_cast<qsizetype>(text.size()));
    positions.reserve(static_cast<qsizetype>(text.size()));
    std::uint64_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        indexes.push_back(glyphs_.glyph(byte));
        positions.push_back(QPointF(static_cast<double>(units) / document::kUnitsPerPixel, ascent));
        units += glyphs_.advances().units[byte];
    }
    QGlyphRun run;
    run.setRawFont(glyphs_.rawFont());
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    run.setUnderline(font_.Style.underline);
    run.setStrikeOut(font_.Style.strikeOut);

    canvas.setRenderHint(QPainter::TextAntialiasing);
    canvas.setTransform(QTransform::fromTranslate(x, y));
    canvas.setPen(font_.Color);
    canvas.drawGlyphRun(QPointF(0, 0), run);
    canvas.resetTransform();
}

} // namespace kvaros::render
