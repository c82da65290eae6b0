#include "ScrollMath.h"

#include "PageRules.h"
#include "VirtualKeys.h"

#include <algorithm>
#include <cstdlib>

namespace kvaros::navigation {

namespace {

std::int64_t clampToBar(std::int64_t w, const ScrollInput& in) {
    return std::clamp<std::int64_t>(w, in.barMin, std::max(in.barMin, in.barMax));
}

} // namespace

std::optional<ScrollResult> applyScroll(const ScrollInput& in) {
    if (in.code == 8) {
        return std::nullopt;
    }
    const std::int64_t step = linesPerPage(in.pageExtent, in.lineStep);
    std::int64_t w = barPositionOfTopLine(in.angle, in.topLine, in.lineCount);
    ScrollResult result;
    switch (in.code) {
    case 0:
        w = std::max<std::int64_t>(w - 1, in.barMin);
        break;
    case 1:
        w = std::min<std::int64_t>(w + 1, in.barMax);
        break;
    // A negative step (a font taller than the page) must not carry the top line out of range.
    case 2:
        w = step >= 0 ? std::max<std::int64_t>(w - step, in.barMin) : clampToBar(w - step, in);
        break;
    case 3:
        w = step >= 0 ? std::min<std::int64_t>(w + step, in.barMax) : clampToBar(w + step, in);
        break;
    case 4:
    case 5:
        w = in.scrollPos;
        break;
    case 6:
        w = in.barMin;
        break;
    case 7:
        w = in.barMax;
        break;
    default:
        return std::nullopt;
    }
    result.writesScrollPos = in.code >= 0 && in.code <= 3;
    // The bar clamps its own position; the top line follows the working value.
    result.barPosition = static_cast<std::int32_t>(clampToBar(w, in));
    const std::int64_t t = barIsReversed(in.angle) ? std::int64_t{in.lineCount} - w : w;
    result.topLine = static_cast<std::int32_t>(std::max<std::int64_t>(t, 0));
    return result;
}

std::int32_t lineForwardCode(std::int32_t angle) {
    return barIsReversed(angle) ? 0 : 1;
}
std::int32_t lineBackCode(std::int32_t angle) {
    return barIsReversed(angle) ? 1 : 0;
}

std::optional<std::int32_t> scrollCodeForKey(std::uint16_t virtualKey, std::int32_t angle) {
    const bool reversed = barIsReversed(angle);
    switch (virtualKey) {
    case VK_DOWN:
        return reversed ? 0 : 1;
    case VK_UP:
        return reversed ? 1 : 0;
    case VK_NEXT:
        return reversed ? 2 : 3;
    case VK_PRIOR:
        return reversed ? 3 : 2;
    default:
        return std::nullopt;
    }
}

std::int32_t WheelAccumulator::add(std::int32_t delta) {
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
