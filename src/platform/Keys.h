#pragma once

#include <cstdint>

class QKeyEvent;

namespace kvaros::platform {

// Virtual key codes of the keys the viewer reads.
inline constexpr std::uint16_t VK_PRIOR = 33; // Page Up
inline constexpr std::uint16_t VK_NEXT = 34;  // Page Down
inline constexpr std::uint16_t VK_END = 35;
inline constexpr std::uint16_t VK_HOME = 36;
inline constexpr std::uint16_t VK_LEFT = 37;
inline constexpr std::uint16_t VK_UP = 38;
inline constexpr std::uint16_t VK_RIGHT = 39;
inline constexpr std::uint16_t VK_DOWN = 40;

// The virtual key code of a key event; 0 for keys that have none here.
std::uint16_t virtualKeyOf(const QKeyEvent& event);

} // namespace kvaros::platform
