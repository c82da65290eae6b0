#pragma once

#include <AdvanceTable.h>

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvaros::platform {

// Lays text out as one line the way the page shows a line that needs shaping: shaped by the
// toolkit with its font fallback, its runs in the order of the bidirectional algorithm (the
// line's direction taken from its text), the line starting at x = 0 whatever its direction.
void layOutShapedLine(QTextLayout& layout);

// The width of a shaped line in 1/64 pixel: its glyphs' advances, spaces at its end left out.
std::uint64_t shapedWidthUnits(const QTextLayout& layout);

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
    static constexpr std::size_t kFonts = 64;
    static constexpr std::size_t kMaxKeptBytes = std::size_t{32} << 20;

    QFont font_;
    std::uint64_t id_ = 0; // tells the threads' own caches of one shaper from another's
    mutable std::once_flag prepared_;
    mutable std::vector<QFont> fonts_; // copies for the threads, none sharing its engines
    mutable std::uint64_t space_ = 0;
    mutable std::uint64_t tab_ = 0;
    mutable std::array<Shard, kShards> shards_;
    mutable std::atomic<std::size_t> keptBytes_{0};
    mutable std::mutex edgesLock_;
    mutable std::unordered_map<char32_t, std::pair<std::uint64_t, std::uint64_t>> edges_;
};

} // namespace kvaros::platform
