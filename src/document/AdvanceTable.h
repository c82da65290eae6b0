#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kvaros::document {

// Widths are kept in 1/64 of a pixel, the unit of the font engine, so that wrapping and
// drawing add up the same integers and agree to the last pixel.
inline constexpr std::uint32_t kUnitsPerPixel = 64;

// The advances of the characters of the Basic Multilingual Plane, for UTF-8 text: one entry
// per code point, and the largest of them.
struct WideAdvances {
    std::vector<std::uint32_t> units = std::vector<std::uint32_t>(0x10000, 0);
    std::uint32_t max = 0;
};

// The advance of each of the 256 byte values in one font: in a single-byte code page every
// character is one byte. A UTF-8 text is measured by `wide` instead.
struct AdvanceTable {
    std::array<std::uint32_t, 256> units{};
    std::shared_ptr<const WideAdvances> wide;

    bool operator==(const AdvanceTable&) const = default;
};

} // namespace kvaros::document
