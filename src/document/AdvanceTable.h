#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kvaros::document {

// Widths are kept in 1/64 of a pixel, the unit of the font engine, so that wrapping and
// drawing add up the same integers and agree to the last pixel.
inline constexpr std::uint32_t kUnitsPerPixel = 64;

// A word (a run of text without spaces or tabs) shaped alone, in 1/64 pixel.
struct ShapedWord {
    std::uint64_t advance = 0; // its glyphs' advances
    std::uint64_t bearing = 0; // what its last glyph's ink adds to the width at a line's end
    std::uint64_t edges = 0;   // how far a space's kerning beside it moved it, both sides summed
};

// Lays out the lines that need shaping (lineNeedsShaping) as they are drawn: a line's width is
// that of its text shaped whole, in the font and direction the page draws it with.
class LineShaper {
public:
    LineShaper() = default;
    LineShaper(const LineShaper&) = delete;
    LineShaper& operator=(const LineShaper&) = delete;
    LineShaper(LineShaper&&) = delete;
    LineShaper& operator=(LineShaper&&) = delete;
    virtual ~LineShaper() = default;

    // The width of the UTF-8 text[0, size) shaped as one line, spaces at its end not counted.
    // Called from the wrap's threads at once.
    virtual std::uint64_t width(const char* text, std::size_t size) const = 0;
    // Where text[0, size), shaped whole, breaks into lines of at most width units: the
    // offsets of the lines after the first, each at a character start, appended to starts,
    // and the width of every line as it was shaped there to widths.
    virtual void breaks(const char* text, std::size_t size, std::uint64_t width,
                        std::vector<std::size_t>& starts,
                        std::vector<std::uint64_t>& widths) const = 0;
    // The word text[0, size) shaped alone, for lines summed word by word; false when this
    // shaper measures only whole lines. Called from the wrap's threads at once.
    virtual bool word(const char* /*text*/, std::size_t /*size*/, ShapedWord& /*out*/) const {
        return false;
    }
    // The advance of a space and the distance between tab stops in a shaped line.
    virtual std::uint64_t spaceAdvance() const { return 0; }
    virtual std::uint64_t tabDistance() const { return 0; }
};

// The advances of the characters of the Basic Multilingual Plane, for UTF-8 text: one entry
// per code point, and the largest of them; and the shaper of the lines that need it.
struct WideAdvances {
    std::vector<std::uint32_t> units = std::vector<std::uint32_t>(0x10000, 0);
    std::uint32_t max = 0;
    std::shared_ptr<const LineShaper> shaper;
};

// The advance of each of the 256 byte values in one font: in a single-byte code page every
// character is one byte. A UTF-8 text is measured by `wide` instead.
struct AdvanceTable {
    std::array<std::uint32_t, 256> units{};
    std::shared_ptr<const WideAdvances> wide;

    bool operator==(const AdvanceTable&) const = default;
};

} // namespace kvaros::document
