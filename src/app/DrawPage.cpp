#include "Form1.h"

#include "PageComposer.h"
#include "PageTitle.h"

#include <LineGlyphs.h>
#include <PageSurface.h>
#include <RichEdit.h>

#include <QGlyphRun>
#include <QPainter>

namespace kvaros {

// Composes the page off screen and shows it at once. Each line is drawn once into a strip,
// the page is put together upright from strips and turned by moving pixels, and a scroll of
// a few lines composes only the lines that came into view. Lines at or past the end of the
// store are empty; the title is written after the lines.
void TForm1::DrawPage() {
    const std::int32_t W = PaintBox1->width();
    const std::int32_t H = PaintBox1->height();
    const bool quarter = Angle == 90 || Angle == 270;
    const document::TextStore& store = RichEdit1->store();

    render::PageComposer::Layout layout;
    layout.wrapGeneration = store.wrapGeneration();
    layout.font = RichEdit1->Font();
    layout.page = pageColour();
    layout.room = quarter ? H : W;
    layout.extent = quarter ? W : H;
    layout.lineStep = LineStep();
    layout.lines = LinesPerPage();
    layout.cellHeight = RichEdit1->glyphs().cellHeight();
    layout.intoPage = Angle == 0;
    const std::int32_t room = layout.room;
    composer_.compose(layout, TopLine, store.lineCount(), Angle,
                      PaintBox1->beginPage(pageColour(), false), [this, room](std::int64_t line) {
                          return DrawLineStrip(RichEdit1->store().lineText(line), room);
                      });
    PaintBox1->present(resizing_ ? platform::PageSurface::Timing::WithWindow
                                 : platform::PageSurface::Timing::Now);
    setWindowTitle(render::pageTitle(LineCount, TopLine));
}

// The bytes of text that can show in room pixels along the line, and their length.
std::pair<std::size_t, double> TForm1::VisiblePart(std::string_view text, std::int32_t room) const {
    const platform::GlyphTable& glyphs = RichEdit1->glyphs();
    if (RichEdit1->store().holdsUtf8()) {
        return platform::visibleUtf8(glyphs, text, room);
    }
    std::uint64_t units = 0;
    std::size_t count = 0;
    for (const char c : text) {
        if (static_cast<double>(units) / document::kUnitsPerPixel > room) {
            break;
        }
        units += glyphs.advances().units[static_cast<unsigned char>(c)];
        ++count;
    }
    return {count, static_cast<double>(units) / document::kUnitsPerPixel};
}

// One line drawn upright on a transparent strip just large enough for it.
render::LineStrip TForm1::DrawLineStrip(std::string_view text, std::int32_t room) {
    render::LineStrip strip;
    const auto [count, length] = VisiblePart(text, room);
    if (count == 0) {
        return strip;
    }
    const QRectF box(0, 0, length, RichEdit1->glyphs().cellHeight());
    const int m = render::PageComposer::kStripMargin;
    const QRect bounds = box.toAlignedRect().adjusted(-m, -m, m, m);
    strip.image = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    strip.image.fill(Qt::transparent);
    strip.offset = bounds.topLeft();
    QPainter canvas(&strip.image);
    DrawRotatedLine(canvas, text.substr(0, count), -bounds.x(), -bounds.y(), 0);
    return strip;
}

// Draws one line with its reference point, the start of the text on the side of the
// character tops, at (x, y), turned counter-clockwise by angle. Glyphs are placed by the
// same advances the wrap measured.
void TForm1::DrawRotatedLine(QPainter& canvas, std::string_view text, std::int32_t x,
                             std::int32_t y, std::int32_t angle) {
    const platform::GlyphTable& glyphs = RichEdit1->glyphs();
    const double ascent = glyphs.ascent();
    const platform::Font& font = RichEdit1->Font();
    canvas.setRenderHint(QPainter::TextAntialiasing);
    canvas.setTransform(QTransform::fromTranslate(x, y).rotate(-angle));
    canvas.setPen(font.Color);
    if (RichEdit1->store().holdsUtf8()) {
        for (QGlyphRun& run : platform::utf8GlyphRuns(glyphs, text, ascent)) {
            run.setUnderline(font.Style.underline);
            run.setStrikeOut(font.Style.strikeOut);
            canvas.drawGlyphRun(QPointF(0, 0), run);
        }
        canvas.resetTransform();
        return;
    }
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(static_cast<qsizetype>(text.size()));
    positions.reserve(static_cast<qsizetype>(text.size()));
    std::uint64_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        indexes.push_back(glyphs.glyph(byte));
        positions.push_back(QPointF(static_cast<double>(units) / document::kUnitsPerPixel, ascent));
        units += glyphs.advances().units[byte];
    }
    QGlyphRun run;
    run.setRawFont(glyphs.rawFont());
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    run.setUnderline(font.Style.underline);
    run.setStrikeOut(font.Style.strikeOut);
    canvas.drawGlyphRun(QPointF(0, 0), run);
    canvas.resetTransform();
}

} // namespace kvaros
