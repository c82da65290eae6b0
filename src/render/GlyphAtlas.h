#pragma once

#include <QRawFont>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kvaros::render {

// One glyph's grayscale coverage, as it lands on a page turned by some angle: `left` and
// `top` place the mask's corner from the pen's device pixel, in the turned page's axes.
struct GlyphMask {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> coverage; // rows of `width` bytes, 0 = no ink

    // The index of pixel (x, y) in coverage, or in any rows of `width` items.
    static std::size_t at(int x, int y, int width) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
};

// The glyphs of one font at one device scale, rasterised once each: keyed by character and
// filled on first use, so that a single-byte text holds at most 256, while a text of any
// other encoding adds only the characters it uses. Each glyph is drawn upright at a few
// sub-pixel x phases (spacing stays as measured, phases taken as the toolkit takes them) and
// turned for the page's angle by moving pixels, so a turned page is exactly the upright page
// turned.
class GlyphAtlas {
public:
    // font is the logical font the text was measured with; ascent puts the baseline below
    // the line's top, in logical pixels.
    GlyphAtlas(const QRawFont& font, double scale, double ascent);

    double scale() const { return scale_; }
    // Sub-pixel x phases: positions are taken down to 1 / phases() of a device pixel.
    int phases() const { return phases_; }

    // The angle of the pages to come: the masks turned for another angle are given back, as
    // a reader stays at one angle for long.
    void useAngle(int angle);
    // The slot of a character, rasterised upright at every phase on first use.
    std::uint32_t slot(char32_t character);
    // The same for a glyph the text's font lacks, taken from the font it falls back to.
    std::uint32_t slot(char32_t character, const QRawFont& font, std::uint32_t glyphIndex);
    // Its mask for one phase at angle 0, 90, 180 or 270, turned on first use.
    const GlyphMask& mask(std::uint32_t slot, int phase, int angle) {
        Glyph& g = glyphs_[slot];
        const std::size_t i = maskIndex(angleIndex(angle), phase);
        if (!g.ready[i]) {
            turn(g, phase, angleIndex(angle));
        }
        return g.masks[i];
    }
    std::size_t glyphCount() const { return glyphs_.size(); }
    // How far below its line's top any upright mask held reaches, in device rows.
    int rowsBelow() const { return rowsBelow_; }
    // The bytes held by the masks and their bookkeeping.
    std::size_t bytes() const { return bytes_; }

    static constexpr int kMaxPhases = 4;

private:
    static constexpr int angleIndex(int angle) { return (angle / 90) & 3; }
    // Where a turn's mask for one phase sits in Glyph::masks, angle major, phase minor.
    std::size_t maskIndex(int turn, int phase) const {
        return static_cast<std::size_t>(turn) * static_cast<std::size_t>(phases_) +
               static_cast<std::size_t>(phase);
    }
    struct Glyph {
        std::array<GlyphMask, std::size_t{4} * kMaxPhases> masks; // angle major, phase minor
        std::array<bool, std::size_t{4} * kMaxPhases> ready{};
    };
    GlyphMask rasterise(const QRawFont& font, std::uint32_t glyphIndex, int phase) const;
    void turn(Glyph& glyph, int phase, int angle);

    QRawFont font_;
    double scale_;
    double ascent_;
    int phases_;
    std::unordered_map<char32_t, std::uint32_t> slots_;
    std::vector<Glyph> glyphs_;
    std::size_t bytes_ = 0;
    int rowsBelow_ = 0;
    int turned_ = 0; // the angle index whose turned masks are held besides the upright ones
};

} // namespace kvaros::render
