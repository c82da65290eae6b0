#pragma once

#include "PageComposer.h"

#include <Font.h>
#include <GlyphTable.h>

#include <QColor>
#include <QImage>

#include <cstdint>
#include <functional>
#include <string_view>

namespace kvaros::render {

// Composes pages of text at an angle into an image, with no window: built from the glyph
// table the text was wrapped with and the font to draw in, it places every glyph by the same
// advances the wrap measured.
class PageRenderer {
public:
    PageRenderer(const platform::GlyphTable& glyphs, const platform::Font& font);

    // What the page shows, all lengths in logical pixels.
    struct View {
        std::int32_t width = 0;  // the page image's width
        std::int32_t height = 0; // and height
        std::int32_t angle = 0;  // 0, 90, 180 or 270, counter-clockwise
        std::int64_t top = 0;    // the first line on the page
        std::int32_t lines = 0;  // lines on a page
        std::int32_t lineStep = 1;
        std::int64_t stored = 0;          // lines at or past this one are empty
        std::uint64_t wrapGeneration = 0; // changes whenever line texts may have changed
        QColor page;                      // the page colour
    };
    // The bytes of display line i, for i < stored.
    using LineText = std::function<std::string_view(std::int64_t line)>;

    // Composes the page into image, which must be view.width x view.height; image keeps what
    // it showed before and is only written where the page differs.
    void compose(const View& view, const LineText& lineText, QImage& image);

    const platform::Font& font() const { return font_; }

private:
    std::pair<std::size_t, double> VisiblePart(std::string_view text, std::int32_t room) const;
    LineStrip DrawLineStrip(std::string_view text, std::int32_t room) const;
    void DrawRotatedLine(QPainter& canvas, std::string_view text, std::int32_t x,
                         std::int32_t y) const;

    platform::GlyphTable glyphs_;
    platform::Font font_;
    PageComposer composer_;
};

} // namespace kvaros::render
