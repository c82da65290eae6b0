#pragma once

#include <cstdint>

namespace kvaros::navigation {

// Virtual key codes of the keys the viewer reads; the key table and the toolkit seam share them.
inline constexpr std::uint16_t VK_PRIOR = 33; // Page Up
inline constexpr std::uint16_t VK_NEXT = 34;  // Page Down
inline constexpr std::uint16_t VK_END = 35;
inline constexpr std::uint16_t VK_HOME = 36;
inline constexpr std::uint16_t VK_LEFT = 37;
inline constexpr std::uint16_t VK_UP = 38;
inline constexpr std::uint16_t VK_RIGHT = 39;
inline constexpr std::uint16_t VK_DOWN = 40;

} // namespace kvaros::navigation
