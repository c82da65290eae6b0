#pragma once

#include <cstdint>

namespace kvaros {

// The view state every command reads and writes; FormCreate resets it, so each window made
// by a test starts clean.
extern std::int32_t Angle;     // 0, 90, 180 or 270 degrees, counter-clockwise
extern std::int32_t TopLine;   // index of the display line drawn first on the page
extern std::int32_t LineCount; // the store's display lines as last counted

} // namespace kvaros
