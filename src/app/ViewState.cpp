/*
 * Holds the program's single copy of the view state, zero at start.
 */
#include "ViewState.h"

namespace kvaros {

std::int32_t Angle = 0;
std::int32_t TopLine = 0;
std::int32_t LineCount = 0;

} // namespace kvaros
