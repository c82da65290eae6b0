#pragma once

#include <cstddef>

#include "Sanitizers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !KVAROS_ADDRESS_SANITIZER
#include <immintrin.h>
#define KVAROS_WIDE_LINE_ENDS 1
#else
#define KVAROS_WIDE_LINE_ENDS 0
#endif

namespace kvaros::document {

inline bool isLineEndByte(char c) {
    return c == '\r' || c == '\n';
}

#if KVAROS_WIDE_LINE_ENDS
namespace detail {

inline bool wideLineEnds() {
    static const bool run = __builtin_cpu_supports("avx512bw");
    return run;
}

// The first CR or LF in s[i, to) found 64 bytes a step; else the place, less than 64 bytes
// before `to`, from which none was looked for.
__attribute__((target("avx512f,avx512bw"))) inline std::size_t
findLineEndWide(const char* s, std::size_t i, std::size_t to) {
    const __m512i cr = _mm512_set1_epi8('\r');
    const __m512i lf = _mm512_set1_epi8('\n');
    while (to - i >= 64) {
        const __m512i v = _mm512_loadu_si512(s + i);
        const __mmask64 m = _mm512_cmpeq_epi8_mask(v, cr) | _mm512_cmpeq_epi8_mask(v, lf);
        if (m != 0) {
            return i + static_cast<std::size_t>(__builtin_ctzll(m));
        }
        i += 64;
    }
    return i;
}

} // namespace detail
#endif

// The first CR or LF in s[from, to), or `to`. Both bytes are looked for at once, 32 bytes a
// step, so a text of short lines and one of a single huge line cost about the same per byte.
inline std::size_t findLineEnd(const char* s, std::size_t from, std::size_t to) {
    std::size_t i = from;
#if KVAROS_WIDE_LINE_ENDS
    // A long line is searched 64 bytes a step where the processor can.
    if (to - i >= 256 && detail::wideLineEnds()) {
        i = detail::findLineEndWide(s, i, to);
        if (i < to && isLineEndByte(s[i])) {
            return i;
        }
    }
#endif
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto mask = [&](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    };
    while (to - i >= 32) {
        const unsigned m = mask(i) | (mask(i + 16) << 16);
        if (m != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(m));
        }
        i += 32;
    }
    if (to - i >= 16) {
        const unsigned m = mask(i);
        if (m != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(m));
        }
        i += 16;
    }
#endif
    for (; i < to; ++i) {
        if (isLineEndByte(s[i])) {
            return i;
        }
    }
    return to;
}

// The last CR or LF in s[from, to), or `to` when there is none; 16 bytes a step from the end.
inline std::size_t findLastLineEnd(const char* s, std::size_t from, std::size_t to) {
    std::size_t i = to;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (i - from >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 16));
        const auto m = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        if (m != 0) {
            return i - 16 + static_cast<std::size_t>(31 - __builtin_clz(m));
        }
        i -= 16;
    }
#endif
    while (i > from) {
        --i;
        if (isLineEndByte(s[i])) {
            return i;
        }
    }
    return to;
}

// Length of the line end at s[at] (at < size): 2 for CR LF, 1 for a lone CR or LF.
inline std::size_t lineEndLength(const char* s, std::size_t at, std::size_t size) {
    return (s[at] == '\r' && at + 1 < size && s[at + 1] == '\n') ? 2 : 1;
}

} // namespace kvaros::document
