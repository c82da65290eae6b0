#include "Wrap.h"

#include "WrapChunks.h"

#include "Sanitizers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !KVAROS_ADDRESS_SANITIZER
#include <immintrin.h>
#define KVAROS_WIDE_SUMS 1
#define KVAROS_WIDE __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#else
#define KVAROS_WIDE_SUMS 0
#endif

namespace kvaros::document {
namespace {

#if KVAROS_WIDE_SUMS
// A table of advances below 65536 split into its low and its high bytes: 64 bytes of text are
// then measured by four byte lookups each into two tables of 128 and a sum of absolute
// differences, instead of 64 lookups one by one.
struct AdvanceHalves {
    // Read unaligned: a sanitizer's stack frames need not keep an object's 64-byte alignment.
    std::array<unsigned char, 256> lo{};
    std::array<unsigned char, 256> hi{};
};

class WideSums {
public:
    KVAROS_WIDE explicit WideSums(const AdvanceHalves& h)
        : lo0_(_mm512_loadu_si512(h.lo.data())), lo1_(_mm512_loadu_si512(h.lo.data() + 64)),
          lo2_(_mm512_loadu_si512(h.lo.data() + 128)), lo3_(_mm512_loadu_si512(h.lo.data() + 192)),
          hi0_(_mm512_loadu_si512(h.hi.data())), hi1_(_mm512_loadu_si512(h.hi.data() + 64)),
          hi2_(_mm512_loadu_si512(h.hi.data() + 128)), hi3_(_mm512_loadu_si512(h.hi.data() + 192)) {
    }

    // The advances of the 64 bytes at b, as eight partial sums.
    KVAROS_WIDE __m512i sums(const unsigned char* b) const {
        return measured(_mm512_loadu_si512(b), ~__mmask64{0});
    }
    // The same for the first n < 64 of them; nothing past them is read.
    KVAROS_WIDE __m512i sums(const unsigned char* b, std::size_t n) const {
        const __mmask64 keep = (__mmask64{1} << n) - 1;
        return measured(_mm512_maskz_loadu_epi8(keep, b), keep);
    }
    // Inclusive running totals of the eight sums, lane by lane.
    KVAROS_WIDE static __m512i running(__m512i v) {
        v = _mm512_add_epi64(
            v, _mm512_maskz_permutexvar_epi64(0xFE, _mm512_set_epi64(6, 5, 4, 3, 2, 1, 0, 0), v));
        v = _mm512_add_epi64(
            v, _mm512_maskz_permutexvar_epi64(0xFC, _mm512_set_epi64(5, 4, 3, 2, 1, 0, 0, 0), v));
        return _mm512_add_epi64(
            v, _mm512_maskz_permutexvar_epi64(0xF0, _mm512_set_epi64(3, 2, 1, 0, 0, 0, 0, 0), v));
    }
    KVAROS_WIDE static std::uint64_t total(__m512i sums) {
        // The zeroing forms: GCC 12 warns of the plain ones' undefined upper lanes.
        const __m256i quad = _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, sums, 0),
                                              _mm512_maskz_extracti64x4_epi64(0xF, sums, 1));
        const __m128i pair =
            _mm_add_epi64(_mm256_castsi256_si128(quad), _mm256_extracti128_si256(quad, 1));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(pair)) +
               static_cast<std::uint64_t>(_mm_extract_epi64(pair, 1));
    }

    // Lane k of v. The zeroing forms, as in total().
    KVAROS_WIDE static std::uint64_t lane(__m512i v, unsigned k) {
        const __m512i at =
            _mm512_maskz_permutexvar_epi64(0xFF, _mm512_set1_epi64(static_cast<long long>(k)), v);
        return static_cast<std::uint64_t>(
            _mm_cvtsi128_si64(_mm512_maskz_extracti32x4_epi32(0xF, at, 0)));
    }
    // The eight sums of the bytes of v that keep holds.
    KVAROS_WIDE __m512i measured(__m512i v, __mmask64 keep) const {
        const __mmask64 upper = _mm512_movepi8_mask(v); // bytes 128 to 255
        const __m512i lo = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(lo0_, v, lo1_),
                                                  _mm512_permutex2var_epi8(lo2_, v, lo3_));
        const __m512i hi = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(hi0_, v, hi1_),
                                                  _mm512_permutex2var_epi8(hi2_, v, hi3_));
        const __m512i zero = _mm512_setzero_si512();
        return _mm512_add_epi64(
            _mm512_sad_epu8(_mm512_maskz_mov_epi8(keep, lo), zero),
            _mm512_maskz_slli_epi64(0xFF, _mm512_sad_epu8(_mm512_maskz_mov_epi8(keep, hi), zero),
                                    8));
    }

private:
    __m512i lo0_, lo1_, lo2_, lo3_, hi0_, hi1_, hi2_, hi3_;
};

bool wideSumsRun() {
    static const bool run = __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return run;
}
#endif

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
#if KVAROS_WIDE_SUMS
        wide_ = maxAdvance_ < 65536 && wideSumsRun();
        for (std::size_t b = 0; b < 256; ++b) {
            halves_.lo[b] = static_cast<unsigned char>(adv_[b] & 0xFF);
            halves_.hi[b] = static_cast<unsigned char>(adv_[b] >> 8);
        }
#endif
    }

    // The source lines that start in [p, to), p being a line start, the text ending at size.
    template <class Out>
    void sourceLines(std::size_t p, std::size_t to, std::size_t size, Out& out) const {
#if KVAROS_WIDE_SUMS
        if (wide_) {
            wideLines(p, to, size, out);
            return;
        }
#endif
        const char* text = reinterpret_cast<const char*>(s_);
        while (p < to) {
            const std::size_t e = findLineEnd(text, p, size);
            sourceLine(p, e, out);
            if (e == size) {
                break;
            }
            p = e + lineEndLength(text, e, size);
        }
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
    // The advances of the eight bytes at b, taken from one load.
    std::uint64_t sum8(const unsigned char* b) const {
        std::uint64_t v = 0;
        std::memcpy(&v, b, sizeof v);
        const std::uint64_t lo = std::uint64_t{adv_[v & 0xFF]} + adv_[(v >> 8) & 0xFF] +
                                 adv_[(v >> 16) & 0xFF] + adv_[(v >> 24) & 0xFF];
        const std::uint64_t hi = std::uint64_t{adv_[(v >> 32) & 0xFF]} + adv_[(v >> 40) & 0xFF] +
                                 adv_[(v >> 48) & 0xFF] + adv_[v >> 56];
        return lo + hi;
    }

    // The advances of s_[from, from + n): sixteen bytes a step in two loads, two sums in flight.
    std::uint64_t sum(std::size_t from, std::size_t n) const {
        const unsigned char* b = s_ + from;
        std::uint64_t a0 = 0;
        std::uint64_t a1 = 0;
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            a0 += sum8(b + i);
            a1 += sum8(b + i + 8);
        }
        if (i + 8 <= n) {
            a0 += sum8(b + i);
            i += 8;
        }
        for (; i < n; ++i) {
            a1 += adv_[b[i]];
        }
        return a0 + a1;
    }

    // Where the display line that starts at p (and does not fit whole in [p, e)) breaks:
    // after the last space before the first character that overflows, else inside the word,
    // at least one character on. Spaces at the break hang past the edge.
    std::size_t nextLineStart(std::size_t p, std::size_t e) const {
        // Whatever the bytes, the next width / maxAdvance of them fit: those are summed without
        // a test. Then blocks that fit whole are taken 32 and 8 bytes at a time (advances are
        // never negative, so every byte of a block that fits fits), the last ones byte by byte.
        std::size_t i = p + fitBytes_;
        std::uint64_t w = 0;
        {
            w = sum(p, fitBytes_);
            while (e - i >= 32) {
                const std::uint64_t g =
                    sum8(s_ + i) + sum8(s_ + i + 8) + sum8(s_ + i + 16) + sum8(s_ + i + 24);
                if (w + g > width_) {
                    break;
                }
                w += g;
                i += 32;
            }
            while (e - i >= 8) {
                const std::uint64_t g = sum8(s_ + i);
                if (w + g > width_) {
                    break;
                }
                w += g;
                i += 8;
            }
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
        // Words are short: look at the 16 bytes before the edge first, then call memrchr.
        if (const std::size_t j = spaceEndBefore(p, i); j != 0) {
            return j;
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

    // Just past the last space among the 16 bytes before i (none before p), or 0.
    std::size_t spaceEndBefore(std::size_t p, std::size_t i) const {
#if defined(__SSE2__)
        if (i - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + i - 16));
            const auto m =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
            return m == 0 ? 0 : i - 15 + static_cast<std::size_t>(31 - __builtin_clz(m));
        }
#endif
        for (std::size_t j = i, stop = i - std::min<std::size_t>(i - p, 16); j > stop; --j) {
            if (s_[j - 1] == ' ') {
                return j;
            }
        }
        return 0;
    }

#if KVAROS_WIDE_SUMS
    // sourceLines 64 bytes a step, each display line found in one go: its source line's end
    // looked for only as far as the bytes that surely fit, then along with the measuring, so
    // that a long line is not read once for its end and again for its widths.
    template <class Out>
    KVAROS_WIDE void wideLines(std::size_t p, std::size_t to, std::size_t size, Out& out) const {
        const WideSums sums(halves_);
        while (p < to) {
            out.add(p);
            std::size_t next = 0;
            while (!wideStep(sums, p, size, next)) {
                p = next;
                out.add(p);
            }
            // next is the source line's end.
            if (next == size) {
                break;
            }
            p = next + lineEndLength(reinterpret_cast<const char*>(s_), next, size);
        }
    }

    static KVAROS_WIDE __mmask64 lowBytes(std::size_t n) {
        return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
    }
    static KVAROS_WIDE __mmask64 lineEnds(__m512i v) {
        return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')) |
               _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
    }

    // The display line at p, the text ending at size: true with next at its source line's end
    // when the rest of that line fits, else false with next where the following one starts.
    KVAROS_WIDE bool wideStep(const WideSums& sums, std::size_t p, std::size_t size,
                              std::size_t& next) const {
        // The first fitBytes_ bytes fit whatever they are: a line end among them, or just
        // after them, ends the display line without measuring.
        const std::size_t fitEnd = size - p > fitBytes_ ? p + fitBytes_ : size;
        std::size_t i = p;
        for (; fitEnd - i >= 64; i += 64) {
            if (const __mmask64 m = lineEnds(_mm512_loadu_si512(s_ + i)); m != 0) {
                next = i + static_cast<std::size_t>(__builtin_ctzll(m));
                return true;
            }
        }
        if (fitEnd > i) {
            const __mmask64 m = lineEnds(_mm512_maskz_loadu_epi8(lowBytes(fitEnd - i), s_ + i));
            if (m != 0) {
                next = i + static_cast<std::size_t>(__builtin_ctzll(m));
                return true;
            }
        }
        if (fitEnd == size) {
            next = size;
            return true;
        }
        // Their width, with no test; then blocks measured up to the edge or a line end.
        __m512i acc = _mm512_setzero_si512();
        for (i = p; fitEnd - i >= 64; i += 64) {
            acc = _mm512_add_epi64(acc, sums.sums(s_ + i));
        }
        if (fitEnd > i) {
            acc = _mm512_add_epi64(acc, sums.sums(s_ + i, fitEnd - i));
        }
        // Never negative: the bytes that surely fit are within the width.
        std::uint64_t slack = width_ - WideSums::total(acc);
        i = fitEnd;
        for (;;) {
            if (i == size) {
                next = size;
                return true;
            }
            const std::size_t n = std::min<std::size_t>(64, size - i);
            const __m512i v = _mm512_maskz_loadu_epi8(lowBytes(n), s_ + i);
            const __mmask64 ends = lineEnds(v) & lowBytes(n);
            const std::size_t kept =
                ends == 0 ? n : static_cast<std::size_t>(__builtin_ctzll(ends));
            const __m512i run = WideSums::running(sums.measured(v, lowBytes(kept)));
            const auto over = static_cast<unsigned>(
                _mm512_cmpgt_epu64_mask(run, _mm512_set1_epi64(static_cast<long long>(slack))));
            if (over == 0) {
                if (ends != 0) {
                    next = i + kept;
                    return true;
                }
                slack -= WideSums::lane(run, 7);
                i += n;
                continue;
            }
            // The edge is in group g, before any line end: its bytes added with no branch;
            // the count of those still within the width is where the edge falls.
            const auto g = static_cast<unsigned>(__builtin_ctz(over));
            std::uint64_t c = g == 0 ? 0 : WideSums::lane(run, g - 1);
            const std::size_t from = i + 8 * std::size_t{g};
            const std::size_t last = std::min<std::size_t>(7, kept - 8 * std::size_t{g} - 1);
            std::size_t fits = 0;
            if (size - from >= 8) {
                // One load for the eight bytes: those past a line end come after the edge,
                // and only add to a width already past it.
                std::uint64_t bytes = 0;
                std::memcpy(&bytes, s_ + from, sizeof bytes);
                for (unsigned j = 0; j < 64; j += 8) {
                    c += adv_[(bytes >> j) & 0xFF];
                    fits += c <= slack ? 1 : 0;
                }
            } else {
                for (std::size_t j = 0; j < 8; ++j) {
                    c += adv_[s_[from + std::min(j, last)]];
                    fits += c <= slack ? 1 : 0;
                }
            }
            // The spaces around the edge are mostly within the block: found from its masks,
            // with no wait on loads at the edge. Else as wideBreak finds them.
            const std::size_t edge = from + fits - i;
            const __mmask64 spaces =
                _mm512_mask_cmpeq_epi8_mask(lowBytes(n), v, _mm512_set1_epi8(' '));
            const __mmask64 after = ~spaces & lowBytes(n) & (~__mmask64{0} << edge);
            if (after != 0) {
                const auto j = static_cast<std::size_t>(__builtin_ctzll(after));
                if (((ends >> j) & 1) != 0) {
                    next = i + j;
                    return true;
                }
                if (const __mmask64 before = spaces & lowBytes(j); before != 0) {
                    next = i + 64 - static_cast<std::size_t>(__builtin_clzll(before));
                    return false;
                }
            }
            i = from + fits;
            break;
        }
        // s_[i] is the first character past the edge; spaces there hang past it.
        i = wideSkipSpaces(i, size);
        if (i == size || isLineEndByte(static_cast<char>(s_[i]))) {
            next = i;
            return true;
        }
        if (const std::size_t j = wideSpaceEndBefore(p, i); j != 0) {
            next = j;
            return false;
        }
        // One word past the width: broken at the edge, at least one character on.
        if (i == p) {
            i = wideSkipSpaces(p + 1, size);
            if (i == size || isLineEndByte(static_cast<char>(s_[i]))) {
                next = i;
                return true;
            }
        }
        next = i;
        return false;
    }

    // The first byte at or after i that is not a space, or size.
    KVAROS_WIDE std::size_t wideSkipSpaces(std::size_t i, std::size_t size) const {
        while (i < size) {
            const std::size_t n = std::min<std::size_t>(64, size - i);
            const __mmask64 keep = lowBytes(n);
            const __mmask64 other = _mm512_mask_cmpneq_epi8_mask(
                keep, _mm512_maskz_loadu_epi8(keep, s_ + i), _mm512_set1_epi8(' '));
            if (other != 0) {
                return i + static_cast<std::size_t>(__builtin_ctzll(other));
            }
            i += n;
        }
        return size;
    }

    // Just past the last space in [p, i), or 0.
    KVAROS_WIDE std::size_t wideSpaceEndBefore(std::size_t p, std::size_t i) const {
        while (i > p) {
            const std::size_t n = std::min<std::size_t>(64, i - p);
            const __mmask64 keep = lowBytes(n);
            const __mmask64 spaces = _mm512_mask_cmpeq_epi8_mask(
                keep, _mm512_maskz_loadu_epi8(keep, s_ + i - n), _mm512_set1_epi8(' '));
            if (spaces != 0) {
                return i - n + 64 - static_cast<std::size_t>(__builtin_clzll(spaces));
            }
            i -= n;
        }
        return 0;
    }
#endif

    const unsigned char* s_;
    const std::uint32_t* adv_;
    std::uint64_t width_;
    std::uint64_t maxAdvance_ = 0;
    std::size_t fitBytes_ = 0;
#if KVAROS_WIDE_SUMS
    bool wide_ = false;
    AdvanceHalves halves_;
#endif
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
                   const WrapChunking& chunking, std::vector<MappedOffsets>* room) {
    const LineWrapper wrapper(text, size, advances, widthUnits);
    return detail::wrapInChunks(wrapper, text, size, threads, maxLines, chunking, room);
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
