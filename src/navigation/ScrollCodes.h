#pragma once

namespace kvaros::navigation {

// The kinds of a scroll event, as the scroll handler numbers them; the scroll arithmetic and
// the toolkit seam's scroll bar share them.
enum ScrollCode : int {
    scLineUp = 0,
    scLineDown = 1,
    scPageUp = 2,
    scPageDown = 3,
    scPosition = 4, // thumb released
    scTrack = 5,    // thumb dragged
    scTop = 6,
    scBottom = 7,
    scEndScroll = 8,
};

} // namespace kvaros::navigation
