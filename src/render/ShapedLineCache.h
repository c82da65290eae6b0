#pragma once

#include <ShapedLine.h>

#include <QFont>
#include <QRawFont>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvaros::render {

// The lines of the last pages that needed shaping, laid out once: a page a few lines away,
// or the same lines at another angle, lays out only the lines new to it, and those are laid
// out side by side on the workers. Their glyphs are named by face, and drawn with the raw
// font this thread's own shaper gave that face, as font engines belong to their thread.
class ShapedLineCache {
public:
    explicit ShapedLineCache(const QFont& font) : font_(font) {}

    struct Line {
        platform::ShapedGlyphs shaped;
        std::vector<QRawFont> fonts; // a face's raw font, by the face's number
    };

    // A line's text and the direction its paragraph reads in.
    struct Text {
        std::string_view bytes;
        bool fromRight = false;
        bool operator==(const Text&) const = default;
    };

    // A new page, its lines `room` logical pixels long: past the budget, lines no page used
    // since the one before are given back, and lines read from the right, placed by the room,
    // when the room changed.
    void beginPage(double room);
    // Lays out the texts not held yet, on up to `workers` threads.
    void prepare(const std::vector<Text>& texts, unsigned workers);
    // The line of a text, laid out now if prepare() did not.
    const Line& line(Text text);

    // True when the line of a text is held.
    bool holds(Text text) const { return lines_[text.fromRight ? 1 : 0].contains(text.bytes); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    struct Entry {
        Line line;
        std::uint64_t usedOnPage = 0;
    };
    Entry& keep(Text text, platform::ShapedGlyphs shaped);
    QRawFont rawFont(const platform::ShapedGlyphs::Face& face) const;

    // Lines held beyond those of the pages at hand.
    static constexpr std::size_t kBudgetLines = 2048;

    QFont font_;
    std::optional<platform::ThreadFonts> threadFonts_; // made with the first line to shape
    // The lines of paragraphs read from the left, and from the right.
    std::array<std::unordered_map<std::string, Entry, Hash, std::equal_to<>>, 2> lines_;
    std::vector<std::pair<platform::ShapedGlyphs::Face, QRawFont>> faces_;
    std::uint64_t page_ = 1;
    double room_ = 0;
};

} // namespace kvaros::render
