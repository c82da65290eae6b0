/*
 * Lays out the page and its bars from the client area, and works back from a wanted paint area to
 * the client area it needs. Both directions pass through the outer size. A quarter turn swaps the
 * sides of the text store, while the paint area and bars stay put.
 */
#include "WindowGeometry.h"

#include "QuarterTurn.h"

#include <algorithm>

namespace kvaros::navigation {

namespace {

// The paint area leaves this much of the outer size for the bars and the frame.
constexpr Extent kBesidePage{35, 80};
constexpr std::int32_t kBarGap = 5;
constexpr std::int32_t kHorizontalBarHeight = 17;
constexpr std::int32_t kVerticalBarWidth = 16;
constexpr std::int32_t kStoreMargin = 10;
constexpr std::int32_t kSmallestStore = 10;

bool quarterTurn(std::int32_t angle) {
    return angle == 90 || angle == 270;
}

} // namespace

WindowGeometry windowGeometry(Extent client, std::int32_t angle) {
    WindowGeometry g;
    g.outer = {client.width + kFrame.width, client.height + kFrame.height};
    // A client of 800 x 600 gives an outer size of 814 x 658 and a page of 779 x 578. The bars
    // then end at exactly 800 and 600, so the frame, page and bar constants must change together.
    const Extent page{g.outer.width - kBesidePage.width, g.outer.height - kBesidePage.height};
    g.paintArea = {0, 0, page.width, page.height};
    g.horizontalBar = {0, page.height + kBarGap, page.width, kHorizontalBarHeight};
    g.verticalBar = {page.width + kBarGap, 0, kVerticalBarWidth, page.height};
    // A turned page wraps along the paint area's height and stacks across its width.
    g.storeOnResize = quarterTurn(angle) ? Extent{page.height, page.width} : page;
    return g;
}

Extent storeForAngle(Extent paintArea, std::int32_t angle) {
    const Extent along = quarterTurn(angle) ? Extent{paintArea.height, paintArea.width} : paintArea;
    // A 779 x 578 paint area at 90 degrees gives a store of 568 x 769.
    return {std::max(along.width - kStoreMargin, kSmallestStore),
            std::max(along.height - kStoreMargin, kSmallestStore)};
}

Extent clientForOuter(Extent outer) {
    return {outer.width - kFrame.width, outer.height - kFrame.height};
}

Extent clientForPaintArea(Extent page) {
    return clientForOuter({page.width + kBesidePage.width, page.height + kBesidePage.height});
}

Box panelPlace(Box bounds, std::int32_t angle, Extent page) {
    const Turn turn = turnOfShown(angle, page.width, page.height);
    // The turn works on corners, so the size is recovered from their differences afterwards.
    const TurnBox b =
        turn.box(bounds.left, bounds.top, bounds.left + bounds.width, bounds.top + bounds.height);
    return {b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
}

} // namespace kvaros::navigation
