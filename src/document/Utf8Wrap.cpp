#include "Shaping.h"
#include "Utf8.h"
#include "Wrap.h"
#include "WrapChunks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvaros::document {
namespace {

constexpr std::uint64_t kMaxWidth = std::uint64_t{1} << 62;

// Advances by byte pairs: the advance of a character is counted at its last byte for one-
// and two-byte characters, found from that byte and the one before it; a two-byte table of
// 64 Ki entries (256 KiB, of which a text touches a few rows) sums UTF-8 without decoding.
// A three-byte character is flagged at its second byte and its group is measured by decoding.
class PairAdvances {
public:
    static constexpr std::uint32_t kFlag = std::uint32_t{1} << 31;

    explicit PairAdvances(const WideAdvances& wide) : table_(0x10000, 0) {
        for (unsigned prev = 0; prev < 256; ++prev) {
            std::uint32_t* row = table_.data() + std::size_t{prev} * 256;
            for (unsigned cur = 0; cur < 0x80; ++cur) {
                row[cur] = wide.units[cur];
            }
            if (prev >= 0xC0 && prev < 0xE0) {
                for (unsigned cur = 0x80; cur < 0xC0; ++cur) {
                    row[cur] = wide.units[((prev & 0x1Fu) << 6) | (cur & 0x3Fu)];
                }
            }
            if (prev >= 0xE0) {
                for (unsigned cur = 0x80; cur < 0xC0; ++cur) {
                    row[cur] = kFlag;
                }
            }
        }
    }
    std::uint32_t at(unsigned char prev, unsigned char cur) const {
        return table_[std::size_t{prev} << 8 | cur];
    }

private:
    std::vector<std::uint32_t> table_;
};

// The greedy wrap of the per-byte path, measured per character: a character's advance comes
// from the table of the plane. Breaks fall only between characters; spaces are single bytes,
// so the search for the last space works on bytes as before.
class Utf8LineWrapper {
public:
    Utf8LineWrapper(const char* text, const WideAdvances& advances, const PairAdvances& pairs,
                    std::uint64_t width)
        : s_(reinterpret_cast<const unsigned char*>(text)), adv_(advances.units.data()),
          pairs_(pairs), shaper_(advances.shaper.get()), width_(std::min(width, kMaxWidth)),
          maxAdvance_(advances.max) {
        // Whatever they are, this many characters fit; a character takes at least one byte.
        fitChars_ = maxAdvance_ == 0 ? static_cast<std::size_t>(-1)
                                     : static_cast<std::size_t>(width_ / maxAdvance_);
    }

    template <class Out> void sourceLine(std::size_t p, std::size_t e, Out& out) const {
        if (shaper_ != nullptr && lineNeedsShaping(reinterpret_cast<const char*>(s_ + p), e - p)) {
            // Asked here, not before: a text with no line to shape never lays one out.
            const Summing summing(shaper_->spaceAdvance(), shaper_->tabDistance());
            if (summing.space != 0 && summing.tab != 0) {
                summedSourceLine(p, e, summing, out);
            } else {
                shapedSourceLine(p, e, out);
            }
            return;
        }
        out.add(p);
        // Most lines fit by their byte count, many of the rest by their character count.
        if (e - p <= fitChars_ || (e - p <= 3 * fitChars_ && countChars(p, e) <= fitChars_)) {
            return;
        }
        while (e - p > fitChars_) {
            p = nextLineStart(p, e);
            if (p >= e) {
                return;
            }
            out.add(p);
        }
    }

private:
    // A line that needs shaping, measured a word at a time: each display line takes words while
    // they fit, as the other lines do. A display line that needs shaping is measured by the sum
    // of its words shaped alone; where that sum comes within its possible error of the edge
    // (kerning with the spaces, the ink of the last glyph, what shaping a whole line may add),
    // the line is shaped whole to decide. The others are summed from the plane's advances, as
    // they are drawn.
    struct Summing {
        Summing(std::uint64_t spaceUnits, std::uint64_t tabUnits)
            : space(spaceUnits), tab(tabUnits),
              margin(std::max<std::uint64_t>(std::uint64_t{3} * kUnitsPerPixel, spaceUnits / 2)) {}
        std::uint64_t space;
        std::uint64_t tab;
        // What shaping a whole line may add to the sum of its words beyond what each word
        // tells: 3 pixels, or half a space in a large font.
        std::uint64_t margin;
    };

    template <class Out>
    void summedSourceLine(std::size_t p, std::size_t e, const Summing& summing, Out& out) const {
        out.add(p);
        for (;;) {
            p = summedLineStart(p, e, summing);
            if (p >= e) {
                return;
            }
            out.add(p);
        }
    }

    std::size_t summedLineStart(std::size_t p, std::size_t e, const Summing& summing) const {
        const char* text = reinterpret_cast<const char*>(s_);
        const std::uint64_t space = summing.space;
        const std::uint64_t tabStop = summing.tab;
        const std::uint64_t margin = summing.margin;
        std::uint64_t shapedSum = 0; // the words' advances, spaces and tabs, shaped
        std::uint64_t error = 0;     // how far shapedSum may be from the whole line's
        std::uint64_t plainSum = 0;  // the same from the plane's advances
        bool shaped = false;
        std::size_t i = p;
        while (i < e && s_[i] == ' ') {
            shapedSum += space;
            plainSum += adv_[static_cast<unsigned char>(' ')];
            ++i;
        }
        bool first = true;
        while (i < e) {
            std::size_t b = i;
            while (b < e && s_[b] != ' ') {
                ++b;
            }
            std::uint64_t sum = shapedSum;
            std::uint64_t err = error;
            std::uint64_t bearing = 0;
            for (std::size_t a = i; a < b;) {
                const auto* tab =
                    static_cast<const unsigned char*>(std::memchr(s_ + a, '\t', b - a));
                const std::size_t t = tab == nullptr ? b : static_cast<std::size_t>(tab - s_);
                bearing = 0;
                if (t > a) {
                    ShapedWord w;
                    shaper_->word(text + a, t - a, w);
                    sum += w.advance;
                    err += w.edges;
                    bearing = w.bearing;
                }
                if (t < b) {
                    // A tab goes on to the next stop: the error so far ends there. When it
                    // could reach over a stop, the line up to the tab is shaped to find it.
                    const std::uint64_t d = err + margin;
                    if ((sum > d ? sum - d : 0) / tabStop != (sum + d) / tabStop) {
                        sum = shaper_->width(text + p, t + 1 - p);
                    } else {
                        sum = (sum / tabStop + 1) * tabStop;
                    }
                    err = 0;
                }
                a = t + (t < b ? 1 : 0);
            }
            const bool nowShaped = shaped || lineNeedsShaping(text + i, b - i);
            const std::uint64_t plain = plainSum + decodedSum(i, b);
            bool fits = false;
            if (!nowShaped) {
                fits = plain <= width_;
            } else {
                const std::uint64_t estimate = sum + bearing;
                const std::uint64_t slack = err + margin;
                if (estimate + slack <= width_) {
                    fits = true;
                } else if (estimate > width_ + slack) {
                    fits = false;
                } else {
                    fits = shapedFits(p, b);
                }
            }
            if (!fits) {
                if (first) {
                    // Not even the first word fits: broken inside it, by measuring.
                    return nowShaped ? shapedLineStart(p, e) : nextLineStart(p, e);
                }
                return i;
            }
            first = false;
            shapedSum = sum;
            error = err;
            shaped = nowShaped;
            plainSum = plain;
            i = b;
            while (i < e && s_[i] == ' ') {
                shapedSum += space;
                plainSum += adv_[static_cast<unsigned char>(' ')];
                ++i;
            }
        }
        return e;
    }

    // A line that needs shaping is broken where its shaped text stops fitting, by the same
    // rule as the others: after the last space before the first character past the edge.
    // The shaper breaks a window of the line at a time, the last line of a window cut short
    // being broken again with the next; a line that, shaped alone, does not fit after all is
    // broken by measuring.
    template <class Out> void shapedSourceLine(std::size_t p, std::size_t e, Out& out) const {
        out.add(p);
        const char* text = reinterpret_cast<const char*>(s_);
        std::vector<std::size_t> starts;
        std::vector<std::uint64_t> widths;
        while (p < e) {
            const std::size_t window = advanceChars(text, p, e, kShapedWindowChars);
            starts.clear();
            widths.clear();
            shaper_->breaks(text + p, window - p, width_, starts, widths);
            if (window < e && !starts.empty()) {
                starts.pop_back(); // the last line may go on past the window
            }
            if (window < e && starts.empty()) {
                starts.push_back(shapedLineStart(p, e) - p);
            }
            std::size_t from = p;
            bool refit = false;
            for (std::size_t k = 0; k < starts.size(); ++k) {
                const std::size_t q = p + starts[k];
                if (q <= from || q > e) {
                    continue;
                }
                std::size_t shown = q;
                while (shown > from && s_[shown - 1] == ' ') {
                    --shown;
                }
                // Shaped alone, a line differs from its shaping in the paragraph only at its
                // ends: one that came out clearly narrower than the page fits either way.
                const bool clear = k < widths.size() && widths[k] + kShapedMargin <= width_;
                if (!clear && !shapedFits(from, shown)) {
                    refit = true;
                    break;
                }
                out.add(q);
                from = q;
            }
            if (refit || (window >= e && !shapedFits(from, e))) {
                const std::size_t next = shapedLineStart(from, e);
                if (next >= e) {
                    return;
                }
                out.add(next);
                p = next;
                continue;
            }
            if (window >= e) {
                return;
            }
            p = from;
        }
    }
    static constexpr std::size_t kShapedWindowChars = 4096;
    static constexpr std::uint64_t kShapedMargin = std::uint64_t{4} * kUnitsPerPixel;

    bool shapedFits(std::size_t p, std::size_t to) const {
        return shaper_->width(reinterpret_cast<const char*>(s_ + p), to - p) <= width_;
    }

    std::size_t shapedLineStart(std::size_t p, std::size_t e) const {
        const char* text = reinterpret_cast<const char*>(s_);
        // The most characters from p that fit: doubled while they do, then halved between.
        std::size_t fit = 0;
        std::size_t fitEnd = p;
        std::size_t over = 0;
        for (std::size_t n = 64;; n *= 2) {
            const std::size_t to = advanceChars(text, p, e, n);
            if (!shapedFits(p, to)) {
                over = n;
                break;
            }
            fit = n;
            fitEnd = to;
            if (to >= e) {
                return e;
            }
        }
        while (over - fit > 1) {
            const std::size_t mid = fit + (over - fit) / 2;
            const std::size_t to = advanceChars(text, p, e, mid);
            if (shapedFits(p, to)) {
                fit = mid;
                fitEnd = to;
            } else {
                over = mid;
            }
        }
        return lineEndPast(p, fitEnd, e);
    }

    // Characters in s_[p, e): the bytes that are not continuation bytes, 16 at a time.
    std::size_t countChars(std::size_t p, std::size_t e) const {
        std::size_t n = 0;
        std::size_t i = p;
#if defined(__SSE2__)
        const __m128i below = _mm_set1_epi8(-64);
        for (; i + 16 <= e; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + i));
            // Continuation bytes are 0x80..0xBF: as signed bytes, those below -64.
            const __m128i cont = _mm_cmpgt_epi8(below, v);
            n += 16 - static_cast<std::size_t>(
                          __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(cont))));
        }
#endif
        for (; i < e; ++i) {
            n += isContinuation(s_[i]) ? 0u : 1u;
        }
        return n;
    }

    // The advances of the characters in s_[from, to), from a character start to one.
    std::uint64_t decodedSum(std::size_t from, std::size_t to) const {
        std::uint64_t w = 0;
        for (std::size_t i = from; i < to;) {
            w += adv_[decodeUtf8(s_, i, to)];
        }
        return w;
    }

    // The advances of the characters in s_[from, end'), end' being from + n moved on to the
    // end of the character it falls in (but not past e); from is a character start.
    std::uint64_t sum(std::size_t from, std::size_t n, std::size_t e, std::size_t& end) const {
        std::size_t to = from + n;
        while (to < e && isContinuation(s_[to])) {
            ++to;
        }
        end = to;
        if (from == to) {
            return 0;
        }
        // The byte before `from` ends a character or is nothing: either way it does not change
        // what the pair at `from` counts.
        std::uint64_t a0 = pairs_.at(from == 0 ? 0 : s_[from - 1], s_[from]);
        std::uint64_t a1 = 0;
        std::uint64_t a2 = 0;
        std::uint64_t a3 = 0;
        std::size_t i = from + 1;
        for (; i + 4 <= to; i += 4) {
            a0 += pairs_.at(s_[i - 1], s_[i]);
            a1 += pairs_.at(s_[i], s_[i + 1]);
            a2 += pairs_.at(s_[i + 1], s_[i + 2]);
            a3 += pairs_.at(s_[i + 2], s_[i + 3]);
        }
        for (; i < to; ++i) {
            a0 += pairs_.at(s_[i - 1], s_[i]);
        }
        const std::uint64_t w = a0 + a1 + a2 + a3;
        return w >= PairAdvances::kFlag ? decodedSum(from, to) : w;
    }

    // Where the display line that starts at p (and does not fit whole in [p, e)) breaks:
    // after the last space before the first character that overflows, else inside the word,
    // at least one character on. Spaces at the break hang past the edge.
    std::size_t nextLineStart(std::size_t p, std::size_t e) const {
        // The first fitChars_ bytes hold at most fitChars_ characters: they fit whatever they
        // are, and so do the next (slack / maxAdvance) while that is worth a pass.
        std::size_t i = p;
        std::uint64_t w = sum(p, std::min(fitChars_, e - p), e, i);
        for (;;) {
            const std::size_t n = std::min<std::size_t>((width_ - w) / maxAdvance_, e - i);
            if (n < 16) {
                break;
            }
            std::size_t to = i;
            w += sum(i, n, e, to);
            i = to;
        }
        while (e - i >= 8) {
            std::size_t to = i;
            const std::uint64_t g = sum(i, 8, e, to);
            if (w + g > width_) {
                break;
            }
            w += g;
            i = to;
        }
        while (i < e) {
            std::size_t after = i;
            w += adv_[decodeUtf8(s_, after, e)];
            if (w > width_) {
                break;
            }
            i = after;
        }
        return lineEndPast(p, i, e);
    }

    // Where the display line from p ends when its characters before i fit and the one at i
    // does not: spaces past the edge stay on the line; otherwise it ends after its last
    // space, or, with none, at i; one character goes alone when not even it fits.
    std::size_t lineEndPast(std::size_t p, std::size_t i, std::size_t e) const {
        while (i < e && s_[i] == ' ') {
            ++i;
        }
        if (i >= e) {
            return e;
        }
        if (i > p) {
            if (const void* space = memrchr(s_ + p, ' ', i - p)) {
                return static_cast<std::size_t>(static_cast<const unsigned char*>(space) - s_) + 1;
            }
        }
        std::size_t k = i;
        if (k == p) {
            decodeUtf8(s_, k, e);
        }
        while (k < e && s_[k] == ' ') {
            ++k;
        }
        return k;
    }

    const unsigned char* s_;
    const std::uint32_t* adv_;
    const PairAdvances& pairs_;
    const LineShaper* shaper_;
    std::uint64_t width_;
    std::uint64_t maxAdvance_;
    std::size_t fitChars_ = 0;
};

// Advances for UTF-8 when only the byte table was given: characters below 256 take their
// byte's advance, the rest that of '?'.
std::shared_ptr<const WideAdvances> widen(const AdvanceTable& advances) {
    auto wide = std::make_shared<WideAdvances>();
    for (std::size_t c = 0; c < wide->units.size(); ++c) {
        wide->units[c] = advances.units[c < 256 ? c : static_cast<std::size_t>('?')];
    }
    wide->max = *std::max_element(wide->units.begin(), wide->units.end());
    return wide;
}

} // namespace

std::function<bool(LineIndex&, const std::vector<std::size_t>&)>
detail::utf8Refill(const char* text, std::size_t size, const AdvanceTable& advances,
                   std::uint64_t widthUnits, unsigned threads) {
    std::shared_ptr<const WideAdvances> wide = advances.wide ? advances.wide : widen(advances);
    auto pairs = std::make_shared<const PairAdvances>(*wide);
    return [wide = std::move(wide), pairs = std::move(pairs), text, size, widthUnits,
            threads](LineIndex& lines, const std::vector<std::size_t>& starts) {
        const Utf8LineWrapper wrapper(text, *wide, *pairs, widthUnits);
        return detail::refillLines(wrapper, text, size, threads, starts, lines);
    };
}

LineIndex wrapUtf8Text(const char* text, std::size_t size, const AdvanceTable& advances,
                       std::uint64_t widthUnits, unsigned threads, std::int64_t maxLines,
                       const WrapChunking& chunking, std::vector<MappedOffsets>* room) {
    const std::shared_ptr<const WideAdvances> wide =
        advances.wide ? advances.wide : widen(advances);
    const PairAdvances pairs(*wide);
    const Utf8LineWrapper wrapper(text, *wide, pairs, widthUnits);
    return detail::wrapInChunks(wrapper, text, size, threads, maxLines, chunking, room);
}

} // namespace kvaros::document
