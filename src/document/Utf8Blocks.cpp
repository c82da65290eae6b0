#include "Utf8Blocks.h"

#include "Utf8InCodePage.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KVAROS_UTF8_BLOCKS 1
#endif

namespace kvaros::document {
namespace {

// The first character of each row: D0 80, D1 80, C2 80 and E2 80 80, four rows each.
constexpr char32_t kRowBase[4] = {0x400, 0x440, 0x80, 0x2000};

#if defined(KVAROS_UTF8_BLOCKS)
// For each 8-bit mask, the byte shuffle that packs the bytes it keeps to the front.
struct PackShuffles {
    alignas(16) std::uint8_t order[256][8] = {};
    PackShuffles() {
        for (unsigned m = 0; m < 256; ++m) {
            unsigned k = 0;
            for (unsigned j = 0; j < 8; ++j) {
                if (((m >> j) & 1) != 0) {
                    order[m][k++] = static_cast<std::uint8_t>(j);
                }
            }
            for (; k < 8; ++k) {
                order[m][k] = 0x80;
            }
        }
    }
};
const PackShuffles kPack;

__attribute__((target("avx2"))) inline __m128i order(unsigned keep) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.order[keep]));
}

// Stores the bytes of the low half of v that keep (16 bits) says, packed, at out[n] on; moves
// n past them. Writes 16 bytes, whatever it keeps.
__attribute__((target("avx2,popcnt"))) inline void pack16(__m128i v, unsigned keep,
                                                          unsigned char* out, std::size_t& n) {
    const unsigned lo = keep & 0xFF;
    const unsigned hi = (keep >> 8) & 0xFF;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), _mm_shuffle_epi8(v, order(lo)));
    n += static_cast<std::size_t>(__builtin_popcount(lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n),
                     _mm_shuffle_epi8(_mm_srli_si128(v, 8), order(hi)));
    n += static_cast<std::size_t>(__builtin_popcount(hi));
}

__attribute__((target("avx2"))) inline __m256i broadcast(const std::uint8_t* table) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

__attribute__((target("avx2"))) inline __m256i splat(int byte) {
    return _mm256_set1_epi8(static_cast<char>(byte));
}

__attribute__((target("avx2"))) inline __m256i load(const unsigned char* s) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
}

__attribute__((target("avx2"))) inline std::uint32_t mask(__m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}
#endif

} // namespace

Utf8Blocks::Utf8Blocks(const std::uint16_t* bytes) : bytes_(bytes) {
    for (std::size_t row = 0; row < 16; ++row) {
        const char32_t base = kRowBase[row / 4] + static_cast<char32_t>(16 * (row % 4));
        bool first = true;
        for (unsigned j = 0; j < 16; ++j) {
            const std::uint16_t b = bytes[base + j];
            if (b == Utf8InCodePage::kAbsent) {
                continue;
            }
            const auto offset = static_cast<std::uint8_t>(b - j);
            if (first) {
                offset_[row] = offset;
                first = false;
            } else if (offset != offset_[row]) {
                lookedUp_[row] = 0xFF;
            }
            (j < 8 ? presentLo_ : presentHi_)[row] |= static_cast<std::uint8_t>(1u << (j % 8));
        }
    }
}

bool Utf8Blocks::available() {
#if defined(KVAROS_UTF8_BLOCKS)
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
#else
    return false;
#endif
}

#if defined(KVAROS_UTF8_BLOCKS)
__attribute__((target("avx2,popcnt,bmi"))) std::size_t
Utf8Blocks::write(const unsigned char* s, std::size_t& at, std::size_t last, unsigned char* out,
                  std::size_t& written, std::size_t room) const {
    // Kept in registers: out's stores could otherwise be taken to change them.
    std::size_t i = at;
    std::size_t n = written;
    // The continuation bytes of the block before's last character that fall in this block,
    // as bits; and how far that character's lead is from the block's start.
    std::uint64_t carry = 0;
    std::size_t carriedLead = 0;
    const auto done = [&](std::size_t stop) {
        if (carry != 0) {
            // That character is left to the byte-by-byte way, which checks its tail.
            i -= carriedLead;
            --n;
        }
        at = i;
        written = n;
        return stop;
    };
    const __m256i d0 = splat(0xD0);
    const __m256i d1 = splat(0xD1);
    const __m256i c2 = splat(0xC2);
    const __m256i e2 = splat(0xE2);
    const __m256i x80 = splat(0x80);
    const __m256i aboveContinuation = splat(0xC0); // signed: -64, above every 10xxxxxx
    const __m256i three = splat(3);
    const __m256i four = splat(4);
    const __m256i eight = splat(8);
    const __m256i twelve = splat(12);
    const __m256i nibble = splat(0x0F);
    const __m256i seven = splat(7);
    const __m256i bitOf =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                         32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i offsets = broadcast(offset_);
    const __m256i lookedUp = broadcast(lookedUp_);
    const __m256i presentLo = broadcast(presentLo_);
    const __m256i presentHi = broadcast(presentHi_);
    // A block reads two bytes past itself: the rest of a character that starts at its end.
    while (i + 34 <= last && n + 32 <= room) {
        const __m256i v = load(s + i);
        const std::uint32_t high = mask(v);
        if ((high | carry) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), v);
            n += 32;
            i += 32;
            continue;
        }
        const __m256i next = load(s + i + 1);
        const __m256i isD1 = _mm256_cmpeq_epi8(v, d1);
        const __m256i isC2 = _mm256_cmpeq_epi8(v, c2);
        const __m256i lead2 =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, d0), isD1), isC2);
        const __m256i lead3 =
            _mm256_and_si256(_mm256_cmpeq_epi8(v, e2), _mm256_cmpeq_epi8(next, x80));
        const __m256i isLead = _mm256_or_si256(lead2, lead3);
        const std::uint32_t leads2 = mask(lead2);
        const std::uint32_t leads3 = mask(lead3);
        const std::uint32_t leads = leads2 | leads3;
        const std::uint32_t continuations = mask(_mm256_cmpgt_epi8(aboveContinuation, v));
        // Every continuation byte where a lead of this block or the last one wants it, and no
        // other byte above ASCII.
        const std::uint64_t wanted = (std::uint64_t{leads2} << 1) | (std::uint64_t{leads3} << 1) |
                                     (std::uint64_t{leads3} << 2) | carry;
        const std::uint32_t odd = (high & ~(leads | continuations)) |
                                  (static_cast<std::uint32_t>(wanted) ^ continuations);
        if (odd != 0) {
            return done(i + static_cast<std::size_t>(__builtin_ctz(odd)) + 4);
        }
        // The byte that picks the character in its row: the second of two, the third of three.
        const __m256i pick = _mm256_blendv_epi8(next, load(s + i + 2), lead3);
        const __m256i low = _mm256_and_si256(pick, nibble);
        const __m256i row = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(isD1, four), _mm256_and_si256(isC2, eight)),
            _mm256_or_si256(_mm256_and_si256(lead3, twelve),
                            _mm256_and_si256(_mm256_srli_epi16(pick, 4), three)));
        const __m256i present = _mm256_and_si256(
            _mm256_blendv_epi8(_mm256_shuffle_epi8(presentLo, row),
                               _mm256_shuffle_epi8(presentHi, row), _mm256_cmpgt_epi8(low, seven)),
            _mm256_shuffle_epi8(bitOf, low));
        if (const std::uint32_t absent =
                mask(_mm256_cmpeq_epi8(present, _mm256_setzero_si256())) & leads;
            absent != 0) {
            return done(i + static_cast<std::size_t>(__builtin_ctz(absent)) + 4);
        }
        const __m256i value =
            _mm256_blendv_epi8(v, _mm256_add_epi8(low, _mm256_shuffle_epi8(offsets, row)), isLead);
        const std::uint32_t keep = ~continuations;
        const std::size_t blockStart = n;
        pack16(_mm256_castsi256_si128(value), keep & 0xFFFF, out, n);
        pack16(_mm256_extracti128_si256(value, 1), keep >> 16, out, n);
        // The characters of the rows the page breaks up, one by one; few in any text.
        for (std::uint32_t rare = mask(_mm256_shuffle_epi8(lookedUp, row)) & leads; rare != 0;
             rare &= rare - 1) {
            const auto lane = static_cast<unsigned>(__builtin_ctz(rare));
            const unsigned char* c = s + i + lane;
            const char32_t code = ((leads3 >> lane) & 1) != 0
                                      ? 0x2000 | (c[2] & 0x3Fu)
                                      : ((c[0] & 0x1Fu) << 6) | (c[1] & 0x3Fu);
            const std::uint32_t before = keep & ((std::uint32_t{1} << lane) - 1);
            out[blockStart + static_cast<std::size_t>(__builtin_popcount(before))] =
                static_cast<unsigned char>(bytes_[code]);
        }
        carry = wanted >> 32;
        // A three-byte character at lane 30 leaves one byte here, as a two-byte one at 31.
        carriedLead = ((leads3 >> 30) & 1) != 0 ? 2 : 1;
        i += 32;
    }
    return done(i + 32);
}
#else
std::size_t Utf8Blocks::write(const unsigned char* /*s*/, std::size_t& at, std::size_t /*last*/,
                              unsigned char* /*out*/, std::size_t& /*written*/,
                              std::size_t /*room*/) const {
    return at;
}
#endif

} // namespace kvaros::document
