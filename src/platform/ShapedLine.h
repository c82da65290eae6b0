#pragma once

#include <AdvanceTable.h>

#include <QFont>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvaros::platform {

// Lays text out as one line the way the page shows a line that needs shaping: shaped by the
// toolkit with its font fallback, its runs in the order of the bidirectional algorithm (the
// line's direction taken from its first strong character). With a width, the line is aligned
// on its reading side within it, as an editor aligns a paragraph: a line read from the right
// ends at x = width. Without one it starts at x = 0 whatever its direction.
void layOutShapedLine(QTextLayout& layout, double width = 0,
                      Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);

// The family of an installed colour font of emoji, or an empty string when there is none.
const QString& colourEmojiFamily();

// Has the emoji of the layout's text drawn from the colour font, where one is installed: each
// character shown as an emoji by default (unless a text selector follows it), or followed by
// the emoji selector, with its selectors, skin tones, keycap, tags and joined characters. The
// layout's font keeps the rest. Before the layout begins.
void useColourEmoji(QTextLayout& layout);

// The width of a shaped line in 1/64 pixel: its glyphs' advances, spaces at its end left out.
std::uint64_t shapedWidthUnits(const QTextLayout& layout);

// A line laid out by the shaper as plain data, so that any thread may lay it out: each glyph
// by the face it comes from and its index there, at its pen point in logical pixels from the
// line's start, and its rise from the baseline. Faces are named, not held, because a font
// engine belongs to the thread that made it.
struct ShapedGlyphs {
    struct Face {
        QString family;
        QString style;
        double pixelSize = 0;
        bool operator==(const Face&) const = default;
    };
    struct Glyph {
        std::uint32_t face = 0;
        std::uint32_t index = 0;
        double x = 0;
        double rise = 0;
    };
    std::vector<Face> faces;
    std::vector<Glyph> glyphs;
    std::uint64_t widthUnits = 0; // as shapedWidthUnits() gives it
    double start = 0;             // where its text starts along the line
    bool fromRight = false;       // read from the right, so placed by the width it is given
};

// Lays out the UTF-8 of a line as layOutShapedLine() does in a line of `width`, read from the
// right or the left as its paragraph is, on the calling thread; with rawFonts, keeps each
// face's raw font there as well.
ShapedGlyphs shapeLine(std::string_view utf8, const QFont& font, double width, bool fromRight,
                       std::vector<QRawFont>* rawFonts = nullptr);

// True when a paragraph beginning with this UTF-8 reads from the right: its first strong
// character is of a right-to-left script, as an editor takes a paragraph's direction.
bool readsFromRight(std::string_view utf8);

// Copies of a font for the threads that lay text out in it, none sharing another's engines: a
// font's engines are kept for the thread that last used it, and threads sharing one take them
// from each other under the toolkit's lock.
class ThreadFonts {
public:
    explicit ThreadFonts(const QFont& font, std::size_t copies = 64);
    // The copy of the calling thread.
    const QFont& forThisThread() const;

private:
    std::vector<QFont> fonts_;
};

// The wrap's measure of the lines that need shaping, in the page's font.
// Words are shaped once: their measures are kept, shared by the wrap's threads, up to a
// bound on the memory they take.
class ShapedLines final : public document::LineShaper {
public:
    explicit ShapedLines(const QFont& font);
    std::uint64_t width(const char* text, std::size_t size) const override;
    void breaks(const char* text, std::size_t size, std::uint64_t width,
                std::vector<std::size_t>& starts,
                std::vector<std::uint64_t>& widths) const override;
    bool word(const char* text, std::size_t size, document::ShapedWord& out) const override;
    std::uint64_t spaceAdvance() const override;
    std::uint64_t tabDistance() const override;

private:
public:
    struct LineMeasure;

private:
    document::ShapedWord shapeWord(const QString& word, bool plain) const;
    std::uint64_t edgesOf(const QString& text, const LineMeasure& alone) const;
    std::uint64_t edgeOf(char32_t c, bool left) const;
    const QFont& threadFont() const;
    void prepare() const;

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    struct Shard {
        std::shared_mutex lock;
        std::unordered_map<std::string, document::ShapedWord, Hash, std::equal_to<>> words;
    };
    static constexpr std::size_t kShards = 64;
    static constexpr std::size_t kMaxKeptBytes = std::size_t{32} << 20;

    QFont font_;
    std::uint64_t id_ = 0; // tells the threads' own caches of one shaper from another's
    mutable std::once_flag prepared_;
    mutable std::optional<ThreadFonts> fonts_; // copies for the threads, made with the first line
    mutable std::uint64_t space_ = 0;
    mutable std::uint64_t tab_ = 0;
    mutable std::array<Shard, kShards> shards_;
    mutable std::atomic<std::size_t> keptBytes_{0};
    mutable std::mutex edgesLock_;
    mutable std::unordered_map<char32_t, std::pair<std::uint64_t, std::uint64_t>> edges_;
};

} // namespace kvaros::platform
