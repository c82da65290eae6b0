#pragma once

#include "GlyphAtlas.h"
#include "ShapedLineCache.h"

#include <Font.h>
#include <GlyphTable.h>

#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kvaros::render {

// Composes pages of text at an angle into an image, with no window. Built from the glyph
// table the text was wrapped with, the font to draw in and the device pixel ratio: every
// length it is given is in logical pixels, glyphs are placed by the advances the wrap
// measured and rasterised at device resolution, and a turned page is the upright page with
// its pixels moved, at the same cost.
class PageRenderer {
public:
    PageRenderer(const platform::GlyphTable& glyphs, platform::Font font, double scale = 1.0,
                 std::size_t atlasBudget = GlyphAtlas::kDefaultBudget);
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    // What the page shows, all lengths in logical pixels.
    struct View {
        std::int32_t width = 0;  // the page's width
        std::int32_t height = 0; // and height
        std::int32_t angle = 0;  // 0, 90, 180 or 270, counter-clockwise
        std::int64_t top = 0;    // the first line on the page
        std::int32_t lines = 0;  // lines on a page
        std::int32_t lineStep = 1;
        std::int64_t stored = 0;          // lines at or past this one are empty
        std::uint64_t wrapGeneration = 0; // changes whenever line texts may have changed
        QColor page;                      // the page colour

        bool operator==(const View&) const = default;
    };
    // The bytes of display line i, for i < stored.
    using LineText = std::function<std::string_view(std::int64_t line)>;

    // The page image's size in device pixels for a page of width x height logical pixels.
    QSize deviceSize(std::int32_t width, std::int32_t height) const;

    // Composes the page at view.angle into image, which is made deviceSize() in RGB32 at this
    // device pixel ratio if it is not. An image that shows the same view already, untouched
    // since, is left as it is; one that shows it a few lines away has the pixels that stay
    // moved, and only the rest composed.
    // paragraphText gives the first display line of line i's paragraph, whose direction line
    // i reads in; without it each line is a paragraph.
    void compose(const View& view, const LineText& lineText, QImage& image,
                 const LineText& paragraphText = {});

    // How the last page was made: whole, moved, or left as it was.
    enum class Made { Whole, Moved, Kept };
    Made lastMade() const { return made_; }

    const platform::Font& font() const { return font_; }
    // True when it draws with this glyph table: the same encoding, alphabet and characters.
    bool drawsWith(const platform::GlyphTable& glyphs) const {
        return glyphs.encoding() == glyphs_.encoding() &&
               glyphs.ownAlphabet() == glyphs_.ownAlphabet() &&
               glyphs.characters() == glyphs_.characters();
    }
    double scale() const { return atlas_.scale(); }
    // Memory held by the glyph masks.
    std::size_t atlasBytes() const { return atlas_.bytes(); }
    std::size_t atlasBudget() const { return atlas_.budget(); }
    std::size_t atlasGlyphs() const { return atlas_.glyphCount(); }

private:
    struct Target;
    struct Placed;
    std::string_view visiblePart(std::string_view text, std::int32_t room) const;
    void placeLine(const Target& target, std::string_view text, int y, bool fromRight = false);
    void placeShapedLine(const Target& target, ShapedLineCache::Text text, int y);
    void placeRules(const Target& target, std::uint64_t units, int y, int start);
    void settleFaces();
    void fileIntoBands(int bandRows, int bands);
    int movedLines(const View& view, const QImage& image, int stepPixels) const;
    void composeRects(const Target& target, const std::vector<QRect>& rects, int bandRows,
                      std::uint32_t page, unsigned workers);
    std::uint32_t slotOf(unsigned char byte);
    std::uint32_t slotOfCharacter(char32_t c);

    platform::GlyphTable glyphs_;
    platform::Font font_;
    GlyphAtlas atlas_;
    ShapedLineCache shaped_;
    std::array<std::uint32_t, 256> byteSlots_;
    View shown_;
    qint64 shownKey_ = 0;
    bool valid_ = false;
    bool facesSettled_ = false; // since this page began
    Made made_ = Made::Whole;
    // Of the page shown: the lines drawn, and how far their ink reaches out of their cells
    // across the lines, in device pixels.
    int shownDrawn_ = 0;
    int shownAbove_ = 0;
    int shownBelow_ = 0;
    std::vector<Placed> placed_;
    std::vector<bool> fromRight_; // of the page's lines: their paragraph reads from the right
    std::vector<std::uint32_t> bandStart_; // band b's items are bandItems_[start[b], start[b+1])
    std::vector<std::uint32_t> bandItems_;
    std::vector<std::uint32_t> bandFill_;
};

} // namespace kvaros::render
