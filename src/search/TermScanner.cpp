#include "TermScanner.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvaros::search {
namespace {

// A rough guess of how often each Windows-1251 byte occurs in Russian text with some Latin,
// in parts per thousand of letters. Only the order matters: it picks the anchors, so that
// a term like "стол" is looked for by its "л", not its "о".
constexpr std::array<std::uint16_t, 256> makeFrequencyGuess() {
    std::array<std::uint16_t, 256> f{};
    for (auto& v : f) {
        v = 1;
    }
    // а б в г д е ж з и й к л м н о п р с т у ф х ц ч ш щ ъ ы ь э ю я
    constexpr std::uint16_t ru[32] = {80, 16, 45, 17,  30, 85, 9,  16, 74, 12, 35,
                                      44, 32, 67, 110, 28, 47, 55, 63, 26, 3,  10,
                                      5,  14, 7,  4,   1,  19, 17, 3,  6,  20};
    // a .. z
    constexpr std::uint16_t la[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2,  8, 40, 24,
                                      67, 75, 19, 1,  60,  63, 91, 28, 10, 24, 2, 20, 1};
    for (std::size_t i = 0; i < 32; ++i) {
        f[0xE0 + i] = ru[i];
        f[0xC0 + i] = static_cast<std::uint16_t>(ru[i] / 8 + 1);
    }
    for (std::size_t i = 0; i < 26; ++i) {
        f['a' + i] = static_cast<std::uint16_t>(la[i] / 2 + 1);
        f['A' + i] = static_cast<std::uint16_t>(la[i] / 16 + 1);
    }
    f[0xB8] = 2; // ё
    f[' '] = 180;
    f['\n'] = f['\r'] = 20;
    f[','] = f['.'] = 15;
    f['-'] = f['\t'] = 5;
    for (std::size_t d = '0'; d <= '9'; ++d) {
        f[d] = 5;
    }
    return f;
}

constexpr std::array<std::uint16_t, 256> kFrequencyGuess = makeFrequencyGuess();

// The vector path compares against 1, 2 or 4 byte values (3 is padded with a repeat).
constexpr unsigned widthClass(unsigned count) {
    return count <= 2 ? count : 4;
}

#if defined(__SSE2__)
template <unsigned N> struct ByteSet {
    static_assert(N >= 1);
    __m128i v[N];
    std::size_t pos = 0;

    explicit ByteSet(const TermScanner::Anchor& a) : pos(a.pos) {
        for (unsigned j = 0; j < N; ++j) {
            v[j] = _mm_set1_epi8(static_cast<char>(a.bytes[j < a.count ? j : 0]));
        }
    }
    __m128i equal(const char* at) const {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + pos));
        __m128i m = _mm_cmpeq_epi8(x, v[0]);
        for (unsigned j = 1; j < N; ++j) {
            m = _mm_or_si128(m, _mm_cmpeq_epi8(x, v[j]));
        }
        return m;
    }
};

// Bit i set when the anchors agree with a start at p + i, for 16 starts.
template <unsigned N1, unsigned N2> struct Candidates {
    ByteSet<N1> a;
    ByteSet<N2 == 0 ? 1 : N2> b;

    explicit Candidates(const TermScanner& t) : a(t.anchor(0)), b(t.anchor(N2 == 0 ? 0 : 1)) {}
    unsigned operator()(const char* p) const {
        __m128i m = a.equal(p);
        if constexpr (N2 != 0) {
            m = _mm_and_si128(m, b.equal(p));
        }
        return static_cast<unsigned>(_mm_movemask_epi8(m));
    }
};
#endif

template <unsigned N1, unsigned N2>
std::size_t findFirstIn(const TermScanner& t, const char* s, std::size_t from, std::size_t to) {
    std::size_t p = from;
#if defined(__SSE2__)
    if constexpr (N1 != 0) {
        const Candidates<N1, N2> candidates(t);
        while (to - p >= 32) {
            unsigned bits = candidates(s + p) | (candidates(s + p + 16) << 16);
            while (bits != 0) {
                const std::size_t q = p + static_cast<std::size_t>(__builtin_ctz(bits));
                if (t.matchesAt(s, q)) {
                    return q;
                }
                bits &= bits - 1;
            }
            p += 32;
        }
    }
#endif
    for (; p < to; ++p) {
        if (t.matchesAt(s, p)) {
            return p;
        }
    }
    return TermScanner::npos;
}

template <unsigned N1, unsigned N2>
std::size_t findLastIn(const TermScanner& t, const char* s, std::size_t from, std::size_t to) {
    std::size_t e = to;
#if defined(__SSE2__)
    if constexpr (N1 != 0) {
        const Candidates<N1, N2> candidates(t);
        while (e - from >= 32) {
            const std::size_t b = e - 32;
            unsigned bits = candidates(s + b) | (candidates(s + b + 16) << 16);
            while (bits != 0) {
                const auto bit = static_cast<unsigned>(31 - __builtin_clz(bits));
                if (t.matchesAt(s, b + bit)) {
                    return b + bit;
                }
                bits &= ~(1u << bit);
            }
            e = b;
        }
    }
#endif
    while (e > from) {
        --e;
        if (t.matchesAt(s, e)) {
            return e;
        }
    }
    return TermScanner::npos;
}

using Finder = std::size_t (*)(const TermScanner&, const char*, std::size_t, std::size_t);
struct Finders {
    Finder first;
    Finder last;
};

template <unsigned N1, unsigned N2> constexpr Finders finders() {
    return {&findFirstIn<N1, N2>, &findLastIn<N1, N2>};
}

template <unsigned N1> Finders pickSecond(unsigned count2) {
    switch (widthClass(count2)) {
    case 0:
        return finders<N1, 0>();
    case 1:
        return finders<N1, 1>();
    case 2:
        return finders<N1, 2>();
    default:
        return finders<N1, 4>();
    }
}

Finders pick(unsigned count1, unsigned count2) {
    switch (widthClass(count1)) {
    case 0:
        return finders<0, 0>();
    case 1:
        return pickSecond<1>(count2);
    case 2:
        return pickSecond<2>(count2);
    default:
        return pickSecond<4>(count2);
    }
}

} // namespace

TermScanner::TermScanner(const CaseFold& fold, std::string_view upperTerm)
    : fold_(fold.upper), term_(upperTerm) {
    possible_ = !term_.empty();
    std::array<unsigned, 2> score{};
    for (std::size_t j = 0; j < term_.size() && possible_; ++j) {
        const auto target = static_cast<unsigned char>(term_[j]);
        Anchor a;
        a.pos = j;
        unsigned folding = 0;
        unsigned sum = 0;
        for (unsigned b = 0; b < 256; ++b) {
            if (fold_[b] != target) {
                continue;
            }
            if (folding < kMaxAnchorBytes) {
                a.bytes[folding] = static_cast<unsigned char>(b);
            }
            ++folding;
            sum += kFrequencyGuess[b];
        }
        if (folding == 0) {
            possible_ = false;
            break;
        }
        // Too many values fold here for the vector compare: leave this place unanchored.
        if (folding > kMaxAnchorBytes) {
            continue;
        }
        a.count = folding;
        // Keep the two rarest places, rarest first.
        if (anchorCount_ == 0 || sum < score[0]) {
            anchors_[1] = anchors_[0];
            score[1] = score[0];
            anchors_[0] = a;
            score[0] = sum;
            anchorCount_ = std::min(anchorCount_ + 1, 2u);
        } else if (anchorCount_ == 1 || sum < score[1]) {
            anchors_[1] = a;
            score[1] = sum;
            anchorCount_ = 2;
        }
    }
    if (!possible_) {
        anchorCount_ = 0;
    }
    const Finders f =
        pick(anchorCount_ >= 1 ? anchors_[0].count : 0, anchorCount_ >= 2 ? anchors_[1].count : 0);
    first_ = f.first;
    last_ = f.last;
}

} // namespace kvaros::search
