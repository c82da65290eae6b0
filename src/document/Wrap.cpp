#include "Wrap.h"

#include "WrapChunks.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kvaros::document {
namespace {

// Widths beyond this are as good as endless; the clamp keeps every sum far from overflow.
constexpr std::uint64_t kMaxWidth = std::uint64_t{1} << 62;

class LineWrapper {
public:
    LineWrapper(const char* text, std::size_t size, const AdvanceTable& advances,
                std::uint64_t width)
        : s_(reinterpret_cast<const unsigned char*>(text)), adv_(advances.units.data()),
          width_(std::min(width, kMaxWidth)) {
        maxAdvance_ = *std::max_element(advances.units.begin(), advances.units.end());
        fitBytes_ = maxAdvance_ == 0 ? size + 1 : static_cast<std::size_t>(width_ / maxAdvance_);
    }

    template <class Out> void sourceLine(std::size_t p, std::size_t e, Out& out) const {
        out.add(p);
        // Any fitBytes_ bytes fit whatever they are: most lines need no measuring at all.
        while (e - p > fitBytes_) {
            p = nextLineStart(p, e);
            if (p >= e) {
                return;
            }
            out.add(p);
        }
    }

private:
    // The advances of s_[from, from + n): eight bytes a load, four sums in flight.
    std::uint64_t sum(std::size_t from, std::size_t n) const {
        const unsigned char* b = s_ + from;
        std::uint64_t a0 = 0;
        std::uint64_t a1 = 0;
        std::uint64_t a2 = 0;
        std::uint64_t a3 = 0;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            a0 += std::uint64_t{adv_[b[i]]} + adv_[b[i + 4]];
            a1 += std::uint64_t{adv_[b[i + 1]]} + adv_[b[i + 5]];
            a2 += std::uint64_t{adv_[b[i + 2]]} + adv_[b[i + 6]];
            a3 += std::uint64_t{adv_[b[i + 3]]} + adv_[b[i + 7]];
        }
        for (; i < n; ++i) {
            a0 += adv_[b[i]];
        }
        return a0 + a1 + a2 + a3;
    }

    // Where the display line that starts at p (and does not fit whole in [p, e)) breaks:
    // after the last space before the first character that overflows, else inside the word,
    // at least one character on. Spaces at the break hang past the edge.
    std::size_t nextLineStart(std::size_t p, std::size_t e) const {
        // Whatever the bytes, the next (slack / maxAdvance) of them fit: sum those without a
        // test each, and again on the slack that is left while that is worth a pass.
        std::size_t i = p + fitBytes_;
        std::uint64_t w = sum(p, fitBytes_);
        for (;;) {
            const std::size_t n = std::min<std::size_t>((width_ - w) / maxAdvance_, e - i);
            if (n < 16) {
                break;
            }
            w += sum(i, n);
            i += n;
        }
        while (e - i >= 8) {
            const std::uint64_t g = sum(i, 8);
            if (w + g > width_) {
                break;
            }
            w += g;
            i += 8;
        }
        for (; i < e; ++i) {
            w += adv_[s_[i]];
            if (w > width_) {
                break;
            }
        }
        while (i < e && s_[i] == ' ') {
            ++i;
        }
        if (i >= e) {
            return e;
        }
        // s_[i] is the first character past the edge.
        // Words are short: look a few bytes back by hand before calling memrchr.
        for (std::size_t j = i, stop = i - std::min<std::size_t>(i - p, 16); j > stop; --j) {
            if (s_[j - 1] == ' ') {
                return j;
            }
        }
        if (i - p > 16) {
            if (const void* space = memrchr(s_ + p, ' ', i - p - 16)) {
                return static_cast<std::size_t>(static_cast<const unsigned char*>(space) - s_) + 1;
            }
        }
        std::size_t k = std::max(i, p + 1);
        while (k < e && s_[k] == ' ') {
            ++k;
        }
        return k;
    }

    const unsigned char* s_;
    const std::uint32_t* adv_;
    std::uint64_t width_;
    std::uint64_t maxAdvance_ = 0;
    std::size_t fitBytes_ = 0;
};

} // namespace

void wrapSourceLines(const char* text, std::size_t from, std::size_t to,
                     const AdvanceTable& advances, std::uint64_t widthUnits,
                     LineIndex::Builder& out) {
    // The wrapper sees the text as ending at `to`, which is a line end's end: nothing after
    // it decides a break before it.
    detail::wrapLines(LineWrapper(text, to, advances, widthUnits), text, to, from, to, out);
}

LineIndex wrapText(const char* text, std::size_t size, const AdvanceTable& advances,
                   std::uint64_t widthUnits, unsigned threads, std::int64_t maxLines,
                   const WrapChunking& chunking) {
    const LineWrapper wrapper(text, size, advances, widthUnits);
    return detail::wrapInChunks(wrapper, text, size, threads, maxLines, chunking);
}

LineRefill::LineRefill(const LineIndex& index, const char* text, std::size_t size,
                       const AdvanceTable& advances, std::uint64_t widthUnits, unsigned threads,
                       bool utf8)
    : starts_(detail::refillStarts(index, text)) {
    if (utf8) {
        run_ = detail::utf8Refill(text, size, advances, widthUnits, threads);
        return;
    }
    run_ = [advances, text, size, widthUnits, threads](LineIndex& lines,
                                                       const std::vector<std::size_t>& starts) {
        const LineWrapper wrapper(text, size, advances, widthUnits);
        return detail::refillLines(wrapper, text, size, threads, starts, lines);
    };
}

bool LineRefill::operator()(LineIndex& index) const noexcept {
    return run_(index, starts_);
}

} // namespace kvaros::document
