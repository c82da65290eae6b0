/*
 * Stateless arithmetic that sizes a page in lines and maps top lines to scroll bar positions.
 */
#include "PageRules.h"

#include <cmath>

namespace kvaros::navigation {

std::int32_t linesPerPage(std::int32_t pageExtent, std::int32_t lineStep) {
    if (lineStep == 0) {
        return 0;
    }
    // nearbyint rounds halves to even in the default rounding mode.
    const double quotient = static_cast<double>(pageExtent) / static_cast<double>(lineStep);
    // Extent 50 at step 20 gives 2.5, rounded to 2, so 1; extent 0 gives -1.
    return static_cast<std::int32_t>(std::nearbyint(quotient)) - 1;
}

bool barIsReversed(std::int32_t angle) {
    return angle == 180 || angle == 270;
}

std::int32_t barPositionOfTopLine(std::int32_t angle, std::int32_t topLine,
                                  std::int32_t lineCount) {
    // The subtraction is its own inverse: of 100 lines, 30 gives 70 and 70 gives 30.
    return barIsReversed(angle) ? lineCount - topLine : topLine;
}

} // namespace kvaros::navigation
