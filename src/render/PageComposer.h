#pragma once

#include "LineStrips.h"

#include <Font.h>

#include <QColor>
#include <QImage>

#include <cstdint>
#include <functional>

namespace kvaros::render {

// Puts a page together upright from the strips of its lines, and turns it onto the page
// image: every angle is the same upright composition with its pixels moved, so a turned page
// is exactly the upright one turned. When only the top line moved by less than a page, the
// composition is shifted and only the bands at its two ends are composed again.
class PageComposer {
public:
    struct Layout {
        std::uint64_t wrapGeneration = 0;
        platform::Font font;
        QColor page;
        std::int32_t room = 0;   // pixels along a line: the upright page's width
        std::int32_t extent = 0; // pixels across the lines: the upright page's height
        std::int32_t lineStep = 1;
        std::int32_t lines = 0; // lines on a page
        double cellHeight = 0;
        bool intoPage = false; // composed straight into the page image (upright pages)

        bool operator==(const Layout&) const = default;
    };
    using DrawStrip = std::function<LineStrip(std::int64_t line)>;

    // Composes lines top .. top + lines - 1 that lie before `stored` and shows them on page at
    // angle (0, 90, 180 or 270). page is the image shown; it keeps what it showed before.
    void compose(const Layout& layout, std::int64_t top, std::int64_t stored, std::int32_t angle,
                 QImage& page, const DrawStrip& drawStrip);

    // The strip margin: how far a strip may reach past its line's cell.
    static constexpr int kStripMargin = 2;

private:
    void composeRows(QImage& upright, int from, int to, std::int64_t top, std::int64_t stored,
                     const DrawStrip& drawStrip);
    void composeWhole(QImage& upright, std::int64_t top, std::int64_t stored,
                      const DrawStrip& drawStrip);
    const LineStrip& strip(std::int64_t line, const DrawStrip& drawStrip);
    const QImage& lineBand(std::int64_t line, std::int64_t first, std::int64_t last,
                           std::int64_t stored, const DrawStrip& drawStrip);

    LineStrips strips_;
    // A line's band: the rows of its line step on a page, with what its neighbours first..last
    // put there, as opaque pixels; a page is put together from bands by copying rows.
    LineStrips bands_;
    QImage upright_;
    Layout composed_;
    std::int64_t composedTop_ = 0;
    std::int64_t composedStored_ = -1;
    std::int32_t composedAngle_ = -1;
    bool valid_ = false;
};

} // namespace kvaros::render
