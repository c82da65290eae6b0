#pragma once

#include <cstdint>

namespace kvaros::navigation {

// Lines drawn on a page: extent / step rounded to nearest (halves to even), minus one.
// The same number is the page step of the scroll handler, so a page forward brings the line
// just after the page to the top.
std::int32_t linesPerPage(std::int32_t pageExtent, std::int32_t lineStep);

bool barIsReversed(std::int32_t angle);

// The bar position that stands for a top line, and back: reversed at 180 and 270 so that the
// thumb moves the way the lines follow one another on the turned page.
std::int32_t barPositionOfTopLine(std::int32_t angle, std::int32_t topLine, std::int32_t lineCount);

} // namespace kvaros::navigation
