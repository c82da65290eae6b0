#pragma once

#include <VirtualKeys.h>

#include <cstdint>

class QKeyEvent;

namespace kvaros::platform {

// The virtual key code of a key event; 0 for keys that have none here.
std::uint16_t virtualKeyOf(const QKeyEvent& event);

} // namespace kvaros::platform
