#pragma once

#include <QRawFont>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvaros::render {

// One glyph's grayscale coverage, as it lands on a page turned by some angle: `left` and
// `top` place the mask's corner from the pen's device pixel, in the turned page's axes. A
// glyph of a colour font (emoji) keeps its premultiplied colours as well, beside coverage.
struct GlyphMask {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> coverage; // rows of `width` bytes, 0 = no ink
    std::vector<std::uint32_t> colour;  // empty, or rows of `width` premultiplied ARGB pixels

    // The index of pixel (x, y) in coverage, or in any rows of `width` items.
    static std::size_t at(int x, int y, int width) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
};

// The glyphs of one font at one device scale: keyed by character, so that a single-byte text
// holds at most 256, while a text of any other encoding adds only the characters it uses.
// A glyph is drawn upright at a few sub-pixel x phases, each on first use (spacing stays as
// measured, phases taken as the toolkit takes them), and turned for the page's angle by
// moving pixels, so a turned page is exactly the upright page turned.
//
// The atlas is bounded: past its budget, trim() gives back the glyphs used least recently,
// never one used since the page began. Slots and masks are named by number, never by
// address, because a new glyph may move the others.
class GlyphAtlas {
public:
    // What the masks and their bookkeeping may hold beyond the glyphs of the page at hand.
    static constexpr std::size_t kDefaultBudget = std::size_t{16} * 1024 * 1024;

    // font is the logical font the text was measured with; ascent puts the baseline below
    // the line's top, in logical pixels.
    GlyphAtlas(const QRawFont& font, double scale, double ascent,
               std::size_t budget = kDefaultBudget);

    double scale() const { return scale_; }
    // Sub-pixel x phases: positions are taken down to 1 / phases() of a device pixel.
    int phases() const { return phases_; }

    // The angle of the pages to come: the masks turned for another angle are given back, as
    // a reader stays at one angle for long.
    void useAngle(int angle);
    // A new page: the glyphs it uses are kept by the next trim().
    void beginPage() { ++page_; }
    // Gives back the glyphs least recently used until the atlas is within its budget, or
    // only the current page's glyphs are left. True when any slot was given back, which
    // makes every slot number taken before it stale.
    bool trim();

    // The slot of a character.
    std::uint32_t slot(char32_t character);
    // The same for a glyph the text's font lacks, taken from the font it falls back to.
    std::uint32_t slot(char32_t character, const QRawFont& font, std::uint32_t glyphIndex);
    // The slot of a glyph by its index in a font, for lines the shaper laid out.
    std::uint32_t glyphSlot(const QRawFont& font, std::uint32_t glyphIndex);
    // Which of a slot's masks is its mask for one phase at angle 0, 90, 180 or 270.
    std::uint32_t maskIndex(int phase, int angle) const {
        return static_cast<std::uint32_t>((angleIndex(angle) == 0 ? 0 : kMaxPhases) + phase);
    }
    // That mask, rasterised and turned on first use; marks the glyph as used by the page.
    const GlyphMask& mask(std::uint32_t slot, int phase, int angle) {
        Glyph& g = glyphs_[slot];
        g.usedOnPage = page_;
        const std::uint32_t i = maskIndex(phase, angle);
        if (!g.ready[i]) {
            make(g, phase, angleIndex(angle));
        }
        return g.masks[i];
    }
    // A mask made already by mask(slot, phase, angle) since the last trim().
    const GlyphMask& madeMask(std::uint32_t slot, std::uint32_t index) const {
        return glyphs_[slot].masks[index];
    }

    // Drawing a glyph at a fraction of a pixel leaves the font's face shifted by that fraction
    // for whatever loads an outline from it next without a shift of its own, and the toolkit's
    // shaper does so when it attaches marks by the points of their outlines: a line shaped then
    // would place its marks by where the last glyph was drawn. Sets the faces of every font this
    // atlas draws with, and of `more`, back to whole pixels.
    void settleFaces(const std::vector<QRawFont>& more);
    // True when a glyph was drawn at a fraction of a pixel since the last call.
    bool takeShiftedDraw() { return std::exchange(shiftedDraw_, false); }

    // Glyphs held now.
    std::size_t glyphCount() const { return slots_.size(); }
    // The bytes held by the masks and their bookkeeping.
    std::size_t bytes() const { return bytes_; }
    std::size_t budget() const { return budget_; }

    static constexpr int kMaxPhases = 4;

private:
    static constexpr int angleIndex(int angle) { return (angle / 90) & 3; }
    struct Glyph {
        // The upright masks, one a phase, then those turned for the angle in use.
        std::array<GlyphMask, std::size_t{2} * kMaxPhases> masks;
        std::array<bool, std::size_t{2} * kMaxPhases> ready{};
        QRawFont font; // the text's font or the one it falls back to
        std::uint32_t index = 0;
        std::uint64_t key = 0; // a character, or a font's number and a glyph index
        std::uint64_t usedOnPage = 0;
        bool held = false;
    };
    GlyphMask rasterise(const QRawFont& font, std::uint32_t glyphIndex, int phase) const;
    void make(Glyph& glyph, int phase, int angle);
    void turn(Glyph& glyph, int phase, int angle);
    void dropMask(Glyph& glyph, std::size_t index);
    void drop(std::uint32_t slot);

    QRawFont font_;
    double scale_;
    double ascent_;
    int phases_;
    std::size_t budget_;
    std::uint32_t insert(std::uint64_t key, const QRawFont& font, std::uint32_t index);
    std::unordered_map<std::uint64_t, std::uint32_t> slots_;
    std::vector<QRawFont> shapedFonts_; // the fonts of shaped glyphs, numbered from 1
    std::vector<Glyph> glyphs_;
    std::vector<std::uint32_t> freeSlots_;
    std::size_t bytes_ = 0;
    std::uint64_t page_ = 1;
    int turned_ = 0; // the angle index whose turned masks are held besides the upright ones
    bool shiftedDraw_ = false;
};

} // namespace kvaros::render
