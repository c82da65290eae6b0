#pragma once

// The page composer as the composition fuzz target drives it: a page of line texts composed
// at an angle into an image. The target knows only this seam; when the composer's interface
// changes, only this file follows it.

#include <PageComposer.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kvaros::fuzz {

struct PageSpec {
    std::int32_t room = 1;   // pixels along a line (the upright page's width)
    std::int32_t extent = 1; // pixels across the lines (the upright page's height)
    std::int32_t lineStep = 1;
    std::int32_t lines = 0; // lines on a page
    double cellHeight = 0;  // a glyph's cell: may be taller than the line step
    std::uint64_t generation = 1;
    QColor page = Qt::white;
};

using LineText = std::function<std::string_view(std::int64_t line)>;

class PageUnderTest {
public:
    // The page showing lines top .. that lie before `stored`, turned by angle; it stays valid
    // until the next call.
    const QImage& compose(const PageSpec& spec, const LineText& text, std::int64_t top,
                          std::int64_t stored, std::int32_t angle) {
        const bool quarter = angle == 90 || angle == 270;
        const QSize size = quarter ? QSize(spec.extent, spec.room) : QSize(spec.room, spec.extent);
        // As the window's surface: the image is kept while its size stays.
        if (page_.size() != size)
            page_ = QImage(size, QImage::Format_RGB32);
        render::PageComposer::Layout layout;
        layout.wrapGeneration = spec.generation;
        layout.page = spec.page;
        layout.room = spec.room;
        layout.extent = spec.extent;
        layout.lineStep = spec.lineStep;
        layout.lines = spec.lines;
        layout.cellHeight = spec.cellHeight;
        layout.intoPage = angle == 0;
        composer_.compose(layout, top, stored, angle, page_,
                          [&](std::int64_t line) { return stripOf(text(line), spec); });
        return page_;
    }

private:
    // A line drawn without fonts: each byte a glyph of its own width and ink, reaching up to
    // the strip margin around the cell as real glyphs do, in translucent ink so that lines
    // that overlap blend.
    static render::LineStrip stripOf(std::string_view text, const PageSpec& spec) {
        render::LineStrip strip;
        constexpr int m = render::PageComposer::kStripMargin;
        int length = 0;
        std::size_t count = 0;
        for (; count < text.size() && length <= spec.room; ++count)
            length += 1 + static_cast<unsigned char>(text[count]) % 7;
        if (count == 0)
            return strip;
        const int height = static_cast<int>(std::ceil(spec.cellHeight));
        strip.image = QImage(length + 2 * m, height + 2 * m, QImage::Format_ARGB32_Premultiplied);
        strip.image.fill(Qt::transparent);
        strip.offset = QPoint(-m, -m);
        std::vector<unsigned char> glyphOf; // the byte drawn in each column of the strip
        for (std::size_t i = 0; i < count; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            glyphOf.insert(glyphOf.end(), 1 + byte % 7, byte);
        }
        for (int x = 0; x < strip.image.width(); ++x) {
            const unsigned byte = glyphOf[std::clamp<std::size_t>(
                static_cast<std::size_t>(std::max(x - m, 0)), 0, glyphOf.size() - 1)];
            for (int y = 0; y < strip.image.height(); ++y) {
                if (((byte >> (y % 8)) & 1u) == 0)
                    continue;
                const unsigned alpha = (byte * 37u + static_cast<unsigned>(y * 11 + x * 5)) & 0xFFu;
                const unsigned grey = alpha / 2;
                strip.image.setPixel(x, y, (alpha << 24) | (grey << 16) | (grey << 8) | grey);
            }
        }
        return strip;
    }

    render::PageComposer composer_;
    QImage page_;
};

} // namespace kvaros::fuzz
