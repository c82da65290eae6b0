#pragma once

#include <cstdint>

namespace kvaros::navigation {

struct Extent {
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const Extent&) const = default;
};

struct Box {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const Box&) const = default;
};

// Window frames differ between desktops and are unknown on some, so the outer size is always
// taken as the client area (the part below the menu bar) plus this much.
inline constexpr Extent kFrame{14, 58};
// The smallest outer size the window can be given.
inline constexpr Extent kMinimumOuter{590, 250};

// Where the window puts its parts for a client area, all in client coordinates.
struct WindowGeometry {
    Extent outer;         // the client area plus the frame
    Box paintArea;        // the page
    Box horizontalBar;    // below the page, as wide as it
    Box verticalBar;      // right of the page, as high as it
    Extent storeOnResize; // the text store: the paint area, swapped for a quarter turn
};

WindowGeometry windowGeometry(Extent client, std::int32_t angle);

// The store a turn to angle gives: the paint area less a margin, swapped for a quarter turn,
// and never below a small minimum either way.
Extent storeForAngle(Extent paintArea, std::int32_t angle);

// The client area of a window of the given outer size, and the one whose paint area is page.
Extent clientForOuter(Extent outer);
Extent clientForPaintArea(Extent page);

// Where a panel lies in the window, the page shown page.width x page.height at 0, 0 and turned
// by angle. Its bounds are measured from the page's reading corner along and across the
// lines, so that a reader whose head is turned with the page sees it as an upright reader
// sees it at 0. A page smaller than the panel cuts its far end, as an upright page does.
Box panelPlace(Box bounds, std::int32_t angle, Extent page);

} // namespace kvaros::navigation
