#pragma once

#include <algorithm>
#include <cstdint>

namespace kvaros::navigation {

// The page turned counter-clockwise by 0, 90, 180 or 270 degrees. The upright page is
// `width` x `height`, u running along its lines and v across them; the page shown at a
// quarter turn is height x width. Points name pixel corners, pixels name cells, and boxes
// are half open, so a turned box covers exactly the pixels its upright box covered.
struct TurnPoint {
    int x = 0;
    int y = 0;
    bool operator==(const TurnPoint&) const = default;
};

struct TurnBox {
    int x0 = 0; // the box x0 <= x < x1, y0 <= y < y1
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool operator==(const TurnBox&) const = default;
};

struct Turn {
    std::int32_t angle = 0;
    int width = 0; // of the upright page
    int height = 0;

    // Where the corner (u, v) of the upright page lands.
    constexpr TurnPoint point(int u, int v) const {
        switch (angle) {
        case 90:
            return {v, width - u};
        case 180:
            return {width - u, height - v};
        case 270:
            return {height - v, u};
        default:
            return {u, v};
        }
    }

    // Where the pixel (u, v) of the upright page lands.
    constexpr TurnPoint pixel(int u, int v) const {
        const TurnPoint a = point(u, v);
        const TurnPoint b = point(u + 1, v + 1);
        return {std::min(a.x, b.x), std::min(a.y, b.y)};
    }

    // The upright pixel that lands on pixel (x, y) of the page shown.
    constexpr TurnPoint uprightPixel(int x, int y) const {
        switch (angle) {
        case 90:
            return {width - 1 - y, x};
        case 180:
            return {width - 1 - x, height - 1 - y};
        case 270:
            return {y, height - 1 - x};
        default:
            return {x, y};
        }
    }

    // The upright box u0 <= u < u1, v0 <= v < v1, turned.
    constexpr TurnBox box(int u0, int v0, int u1, int v1) const {
        const TurnPoint a = point(u0, v0);
        const TurnPoint b = point(u1, v1);
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }

    constexpr bool quarter() const { return angle == 90 || angle == 270; }
    // The size of the page shown.
    constexpr int shownWidth() const { return quarter() ? height : width; }
    constexpr int shownHeight() const { return quarter() ? width : height; }
};

// The upright page's size for a page shown w x h at angle: its lines run along the first.
constexpr Turn turnOfShown(std::int32_t angle, int w, int h) {
    return angle == 90 || angle == 270 ? Turn{angle, h, w} : Turn{angle, w, h};
}

} // namespace kvaros::navigation
