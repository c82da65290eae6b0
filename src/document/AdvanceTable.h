#pragma once

#include <array>
#include <cstdint>

namespace kvaros::document {

// Widths are kept in 1/64 of a pixel, the unit of the font engine, so that wrapping and
// drawing add up the same integers and agree to the last pixel.
inline constexpr std::uint32_t kUnitsPerPixel = 64;

// The advance of each of the 256 byte values in one font: every character is one byte.
struct AdvanceTable {
    std::array<std::uint32_t, 256> units{};

    bool operator==(const AdvanceTable&) const = default;
};

} // namespace kvaros::document
