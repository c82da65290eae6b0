#include "Form1.h"

#include "PageTitle.h"

#include <PageSurface.h>
#include <RichEdit.h>

#include <QGlyphRun>
#include <QPainter>

namespace kvaros {

// Composes the page off screen and shows it at once. Lines at or past the end of the store
// are empty, so drawing stops there; the title is written after the lines.
void TForm1::DrawPage() {
    QImage& image = PaintBox1->beginPage(pageColour());
    const std::int32_t lineStep = LineStep();
    const std::int32_t n = LinesPerPage();
    const std::int32_t W = PaintBox1->width();
    const std::int32_t H = PaintBox1->height();
    const std::int32_t T = 0;

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    switch (Angle) {
    case 90:
        x = 0, y = T + H, dx = lineStep;
        break;
    case 180:
        x = W, y = T + H, dy = -lineStep;
        break;
    case 270:
        x = W, y = T, dx = -lineStep;
        break;
    default:
        x = 0, y = 0, dy = lineStep;
        break;
    }

    {
        QPainter canvas(&image);
        canvas.setRenderHint(QPainter::TextAntialiasing);
        const std::int64_t stored = RichEdit1->lineCount();
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int64_t line = std::int64_t{TopLine} + k;
            if (line >= stored) {
                break;
            }
            DrawRotatedLine(canvas, RichEdit1->lineText(line), x, y, Angle);
            x += dx;
            y += dy;
        }
    }
    PaintBox1->present(resizing_ ? platform::PageSurface::Timing::WithWindow
                                 : platform::PageSurface::Timing::Now);
    setWindowTitle(render::pageTitle(LineCount, TopLine));
}

// Draws one line with its reference point, the start of the text on the side of the
// character tops, at (x, y), turned counter-clockwise by angle. Glyphs are placed by the
// same advances the wrap measured, and only the part that can show on the page is drawn.
void TForm1::DrawRotatedLine(QPainter& canvas, std::string_view text, std::int32_t x,
                             std::int32_t y, std::int32_t angle) {
    if (text.empty()) {
        return;
    }
    const platform::GlyphTable& glyphs = RichEdit1->glyphs();
    const bool along = angle == 90 || angle == 270;
    const double room = along ? PaintBox1->height() : PaintBox1->width();
    const double ascent = glyphs.ascent();

    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(static_cast<qsizetype>(std::min<std::size_t>(text.size(), 1024)));
    positions.reserve(indexes.capacity());
    std::uint64_t units = 0;
    for (const char c : text) {
        const double at = static_cast<double>(units) / document::kUnitsPerPixel;
        if (at > room) {
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        indexes.push_back(glyphs.glyph(byte));
        positions.push_back(QPointF(at, ascent));
        units += glyphs.advances().units[byte];
    }
    const double length = static_cast<double>(units) / document::kUnitsPerPixel;

    QGlyphRun run;
    run.setRawFont(glyphs.rawFont());
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    const platform::Font& font = RichEdit1->Font();
    run.setUnderline(font.Style.underline);
    run.setStrikeOut(font.Style.strikeOut);

    canvas.setTransform(QTransform::fromTranslate(x, y).rotate(-angle));
    // Opaque, as a line box: where the cell of the line before reaches into this one, this
    // line's background covers it.
    canvas.fillRect(QRectF(0, 0, length, glyphs.cellHeight()), pageColour());
    canvas.setPen(font.Color);
    canvas.drawGlyphRun(QPointF(0, 0), run);
    canvas.resetTransform();
}

} // namespace kvaros
