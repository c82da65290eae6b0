#pragma once

#include <Font.h>

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <list>
#include <unordered_map>

namespace kvaros::render {

// A drawn display line: its glyphs on a transparent image, and where the image's corner lies
// from the line's reference point. Composing a page from strips gives the same pixels as
// drawing its lines directly, while a scroll of one line draws one new line only.
struct LineStrip {
    QImage image;
    QPoint offset;
};

// The strips of recently drawn lines, valid for one set of drawing conditions (text and wrap,
// font, room along the line); anything else makes the cache start afresh.
class LineStrips {
public:
    struct Conditions {
        std::uint64_t wrapGeneration = 0;
        platform::Font font;
        std::int32_t room = 0; // pixels along a line that can show

        bool operator==(const Conditions&) const = default;
    };

    // Forgets every strip unless the conditions are those of the strips held; keeps room for
    // `capacity` strips, dropping the least recently used.
    void prepare(const Conditions& conditions, std::size_t capacity);
    const LineStrip* find(std::int64_t line);
    const LineStrip& insert(std::int64_t line, LineStrip strip);
    std::size_t size() const { return strips_.size(); }

private:
    using Order = std::list<std::int64_t>;
    struct Entry {
        LineStrip strip;
        Order::iterator use;
    };

    Conditions conditions_;
    std::size_t capacity_ = 0;
    Order order_; // most recent first
    std::unordered_map<std::int64_t, Entry> strips_;
};

} // namespace kvaros::render
