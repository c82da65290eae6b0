#include "Utf8.h"
#include "Wrap.h"
#include "WrapChunks.h"

#include <algorithm>
#include <cstring>

namespace kvaros::document {
namespace {

constexpr std::uint64_t kMaxWidth = std::uint64_t{1} << 62;

// The greedy wrap of the per-byte path, measured per character: a character's advance comes
// from the table of the plane. Breaks fall only between characters; spaces are single bytes,
// so the search for the last space works on bytes as before.
class Utf8LineWrapper {
public:
    Utf8LineWrapper(const char* text, const WideAdvances& advances, std::uint64_t width)
        : s_(reinterpret_cast<const unsigned char*>(text)), adv_(advances.units.data()),
          width_(std::min(width, kMaxWidth)), maxAdvance_(advances.max) {
        // A character takes at least one byte, so this many bytes always fit.
        fitBytes_ = maxAdvance_ == 0 ? static_cast<std::size_t>(-1)
                                     : static_cast<std::size_t>(width_ / maxAdvance_);
    }

    void sourceLine(std::size_t p, std::size_t e, LineIndex::Builder& out) const {
        out.add(p);
        while (e - p > fitBytes_) {
            p = nextLineStart(p, e);
            if (p >= e)
                return;
            out.add(p);
        }
    }

private:
    std::size_t nextLineStart(std::size_t p, std::size_t e) const {
        std::uint64_t w = 0;
        std::size_t i = p;
        while (i < e) {
            std::size_t next = i;
            w += adv_[decodeUtf8(s_, next, e)];
            if (w > width_)
                break;
            i = next;
        }
        while (i < e && s_[i] == ' ')
            ++i;
        if (i >= e)
            return e;
        // s_[i] starts the first character past the edge.
        if (i > p)
            if (const void* space = memrchr(s_ + p, ' ', i - p))
                return static_cast<std::size_t>(static_cast<const unsigned char*>(space) - s_) + 1;
        std::size_t k = i;
        if (k == p) {
            // Not even one character fits: it goes alone.
            decodeUtf8(s_, k, e);
        }
        while (k < e && s_[k] == ' ')
            ++k;
        return k;
    }

    const unsigned char* s_;
    const std::uint32_t* adv_;
    std::uint64_t width_;
    std::uint64_t maxAdvance_;
    std::size_t fitBytes_ = 0;
};

// Advances for UTF-8 when only the byte table was given: characters below 256 take their
// byte's advance, the rest that of '?'.
std::shared_ptr<const WideAdvances> widen(const AdvanceTable& advances) {
    auto wide = std::make_shared<WideAdvances>();
    for (std::size_t c = 0; c < wide->units.size(); ++c)
        wide->units[c] = advances.units[c < 256 ? c : static_cast<std::size_t>('?')];
    wide->max = *std::max_element(wide->units.begin(), wide->units.end());
    return wide;
}

} // namespace

LineIndex wrapUtf8Text(const char* text, std::size_t size, const AdvanceTable& advances,
                       std::uint64_t widthUnits, unsigned threads, std::int64_t maxLines) {
    const std::shared_ptr<const WideAdvances> wide =
        advances.wide ? advances.wide : widen(advances);
    const Utf8LineWrapper wrapper(text, *wide, widthUnits);
    return detail::wrapInChunks(wrapper, text, size, threads, maxLines);
}

} // namespace kvaros::document
