#include "PageComposer.h"

#include "QuarterTurn.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kvaros::render {

namespace {

// How many lines above and below a line may reach into its band.
struct Reach {
    std::int64_t up;
    std::int64_t down;
};

Reach neighbours(const PageComposer::Layout& l, int margin) {
    const std::int64_t step = std::max(l.lineStep, 1);
    const std::int64_t cell = static_cast<std::int64_t>(std::ceil(l.cellHeight)) + margin;
    return {(cell + step - 1) / step, (margin + step - 1) / step};
}

} // namespace

const LineStrip& PageComposer::strip(std::int64_t line, const DrawStrip& drawStrip) {
    if (const LineStrip* found = strips_.find(line)) {
        return *found;
    }
    return strips_.insert(line, drawStrip(line));
}

// Clears rows from..to and composes into them every line whose strip reaches them, in page
// order, clipped to those rows: the same pixels a whole composition gives there.
void PageComposer::composeRows(QImage& upright, int from, int to, std::int64_t top,
                               std::int64_t stored, const DrawStrip& drawStrip) {
    from = std::max(from, 0);
    to = std::min(to, upright.height());
    if (from >= to) {
        return;
    }
    const Layout& l = composed_;
    const QRect band(0, from, upright.width(), to - from);
    QPainter canvas(&upright);
    canvas.fillRect(band, l.page);
    canvas.setClipRect(band);
    const int reach = static_cast<int>(std::ceil(l.cellHeight)) + kStripMargin;
    // Line k's strip covers rows k * step - margin .. k * step + reach.
    const std::int64_t step = std::max(l.lineStep, 1);
    const std::int64_t firstK = std::max<std::int64_t>(0, (from - reach) / step);
    for (std::int64_t k = firstK; k < l.lines; ++k) {
        const std::int64_t y = k * step;
        if (y - kStripMargin >= to) {
            break;
        }
        if (y + reach <= from || top + k >= stored) {
            continue;
        }
        const LineStrip& s = strip(top + k, drawStrip);
        if (!s.image.isNull()) {
            canvas.drawImage(QPoint(0, static_cast<int>(y)) + s.offset, s.image);
        }
    }
}

const QImage& PageComposer::lineBand(std::int64_t line, std::int64_t first, std::int64_t last,
                                     std::int64_t stored, const DrawStrip& drawStrip) {
    const Layout& l = composed_;
    const Reach r = neighbours(l, kStripMargin);
    // Bands with other neighbours (at a page's ends) are other bands.
    const std::int64_t key = (line * (r.up + 1) + (line - first)) * (r.down + 1) + (last - line);
    if (const LineStrip* found = bands_.find(key)) {
        return found->image;
    }
    LineStrip band;
    band.image = QImage(l.room, std::max(l.lineStep, 1), QImage::Format_RGB32);
    band.image.fill(l.page);
    {
        QPainter canvas(&band.image);
        for (std::int64_t j = first; j <= last && j < stored; ++j) {
            const LineStrip& s = strip(j, drawStrip);
            if (!s.image.isNull()) {
                canvas.drawImage(QPoint(0, static_cast<int>((j - line) * l.lineStep)) + s.offset,
                                 s.image);
            }
        }
    }
    return bands_.insert(key, std::move(band)).image;
}

// A whole page: the bands of its lines copied row by row, then what lies below the last.
void PageComposer::composeWhole(QImage& upright, std::int64_t top, std::int64_t stored,
                                const DrawStrip& drawStrip) {
    const Layout& l = composed_;
    const Reach r = neighbours(l, kStripMargin);
    const int height = upright.height();
    const std::int64_t step = std::max(l.lineStep, 1);
    const std::int64_t lines = std::max(l.lines, 0);
    const auto rowBytes = static_cast<std::size_t>(upright.width()) * 4;
    std::int64_t k = 0;
    for (; k < lines && k * step < height; ++k) {
        const std::int64_t line = top + k;
        const QImage& band = lineBand(line, std::max(top, line - r.up),
                                      std::min(top + lines - 1, line + r.down), stored, drawStrip);
        const int y = static_cast<int>(k * step);
        for (int row = 0; row < band.height() && y + row < height; ++row) {
            std::memcpy(upright.scanLine(y + row), band.constScanLine(row), rowBytes);
        }
    }
    composeRows(upright, static_cast<int>(k * step), height, top, stored, drawStrip);
}

void PageComposer::compose(const Layout& layout, std::int64_t top, std::int64_t stored,
                           std::int32_t angle, QImage& page, const DrawStrip& drawStrip) {
    const LineStrips::Conditions drawing{layout.wrapGeneration, layout.font, layout.room};
    const std::size_t capacity = 2 * static_cast<std::size_t>(std::max(layout.lines, 0)) + 8;
    strips_.prepare(drawing, capacity);
    bands_.prepare(drawing, capacity);
    QImage& upright = layout.intoPage ? page : upright_;
    if (upright.size() != QSize(layout.room, layout.extent)) {
        upright = QImage(layout.room, layout.extent, QImage::Format_RGB32);
        valid_ = false;
    }

    const std::int64_t moved = top - composedTop_;
    const bool same =
        valid_ && layout == composed_ && stored == composedStored_ && composedAngle_ == angle;
    composed_ = layout;
    composedTop_ = top;
    composedStored_ = stored;
    composedAngle_ = angle;
    // Valid again only once composed: a failure half way (no memory for a strip) leaves the
    // next call to compose the page whole.
    valid_ = false;
    const int height = upright.height();
    const std::int64_t step = std::max(layout.lineStep, 1);
    const bool shiftable =
        same && std::llabs(moved) < layout.lines && std::llabs(moved) * step < height;
    if (!shiftable) {
        composeWhole(upright, top, stored, drawStrip);
        turnRows(upright, page, angle, 0, height);
        valid_ = true;
        return;
    }
    if (moved == 0) {
        valid_ = true;
        return; // the page shows these lines already
    }
    const int rows = static_cast<int>(moved * step);
    shiftRows(upright, rows);
    if (!layout.intoPage) {
        shiftTurned(page, angle, rows);
    }
    const int reach = static_cast<int>(std::ceil(layout.cellHeight)) + kStripMargin;
    const int lines = static_cast<int>(std::min<std::int64_t>(layout.lines, height));
    // The bands whose pixels the shift did not bring: at the top, where lines that left or
    // came reach; at the bottom, from the first line that came or left there.
    const int topEnd = moved > 0 ? reach + kStripMargin - static_cast<int>(step) : -rows + reach;
    const int bottomStart =
        static_cast<int>((moved > 0 ? lines - moved : lines) * step) - kStripMargin;
    for (const auto& [from, to] : {std::pair{0, topEnd}, std::pair{bottomStart, height}}) {
        composeRows(upright, from, to, top, stored, drawStrip);
        turnRows(upright, page, angle, from, to);
    }
    valid_ = true;
}

} // namespace kvaros::render
