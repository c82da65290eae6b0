/*
 * Turns scroll codes, navigation keys and wheel deltas into page movement. applyScroll works on a
 * position measured along the bar and derives both the bar's place and the new top line from it.
 * On a reversed bar that position runs against the line numbers, so choosing a code and converting
 * back must both ask barIsReversed.
 */
#include "ScrollMath.h"

#include "PageRules.h"
#include "ScrollCodes.h"
#include "VirtualKeys.h"

#include <algorithm>
#include <cstdlib>

namespace kvaros::navigation {

namespace {

// Raising the upper bound to barMin keeps std::clamp's precondition when barMax is below barMin;
// every w then gives barMin.
std::int64_t clampToBar(std::int64_t w, const ScrollInput& in) {
    return std::clamp<std::int64_t>(w, in.barMin, std::max(in.barMin, in.barMax));
}

} // namespace

std::optional<ScrollResult> applyScroll(const ScrollInput& in) {
    if (in.code == scEndScroll) {
        return std::nullopt;
    }
    const std::int64_t step = linesPerPage(in.pageExtent, in.lineStep);
    std::int64_t w = barPositionOfTopLine(in.angle, in.topLine, in.lineCount);
    ScrollResult result;
    switch (in.code) {
    case scLineUp:
        w = std::max<std::int64_t>(w - 1, in.barMin);
        break;
    case scLineDown:
        w = std::min<std::int64_t>(w + 1, in.barMax);
        break;
    // A negative step (a font taller than the page) must not carry the top line out of range.
    case scPageUp:
        w = step >= 0 ? std::max<std::int64_t>(w - step, in.barMin) : clampToBar(w - step, in);
        break;
    case scPageDown:
        w = step >= 0 ? std::min<std::int64_t>(w + step, in.barMax) : clampToBar(w + step, in);
        break;
    case scPosition:
    case scTrack:
        w = in.scrollPos;
        break;
    case scTop:
        w = in.barMin;
        break;
    case scBottom:
        w = in.barMax;
        break;
    default:
        return std::nullopt;
    }
    // A range test, so it relies on the line and page codes being numbered consecutively.
    result.writesScrollPos = in.code >= scLineUp && in.code <= scPageDown;
    // The bar clamps its own position; the top line follows the working value.
    result.barPosition = static_cast<std::int32_t>(clampToBar(w, in));
    const std::int64_t t = barIsReversed(in.angle) ? std::int64_t{in.lineCount} - w : w;
    result.topLine = static_cast<std::int32_t>(std::max<std::int64_t>(t, 0));
    return result;
}

// Lowering w on a reversed bar raises the top line, hence the swapped code.
std::int32_t lineForwardCode(std::int32_t angle) {
    return barIsReversed(angle) ? scLineUp : scLineDown;
}
std::int32_t lineBackCode(std::int32_t angle) {
    return barIsReversed(angle) ? scLineDown : scLineUp;
}

std::optional<std::int32_t> scrollCodeForKey(std::uint16_t virtualKey, std::int32_t angle) {
    const bool reversed = barIsReversed(angle);
    switch (virtualKey) {
    case VK_DOWN:
        return reversed ? scLineUp : scLineDown;
    case VK_UP:
        return reversed ? scLineDown : scLineUp;
    case VK_NEXT:
        return reversed ? scPageUp : scPageDown;
    case VK_PRIOR:
        return reversed ? scPageDown : scPageUp;
    default:
        return std::nullopt;
    }
}

std::int32_t WheelAccumulator::add(std::int32_t delta) {
    // Deltas of 100 and then 50 return 0 and then 1, leaving 30; -250 on an empty sum returns -2
    // and leaves -10.
    sum_ += delta;
    std::int32_t notches = 0;
    while (std::abs(sum_) >= kNotch) {
        if (sum_ < 0) {
            sum_ += kNotch;
            --notches;
        } else {
            sum_ -= kNotch;
            ++notches;
        }
    }
    return notches;
}

} // namespace kvaros::navigation
