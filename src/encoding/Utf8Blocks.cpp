#include "Utf8Blocks.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KVAROS_UTF8_BLOCKS 1
#endif

namespace kvaros::document {
namespace {

// The first character of each row: D0 80, D1 80, C2 80 and E2 80 80, four rows each.
constexpr char32_t kRowBase[4] = {0x400, 0x440, 0x80, 0x2000};

#if defined(KVAROS_UTF8_BLOCKS)
// For each 8-bit mask of the low or the high eight bytes of sixteen, the byte shuffle that
// packs the bytes it keeps to the front.
struct PackShuffles {
    alignas(16) std::uint8_t order[2][256][8] = {};
    PackShuffles() {
        for (unsigned half = 0; half < 2; ++half) {
            for (unsigned m = 0; m < 256; ++m) {
                unsigned k = 0;
                for (unsigned j = 0; j < 8; ++j) {
                    if (((m >> j) & 1) != 0) {
                        order[half][m][k++] = static_cast<std::uint8_t>(8 * half + j);
                    }
                }
                for (; k < 8; ++k) {
                    order[half][m][k] = 0x80;
                }
            }
        }
    }
};
const PackShuffles kPack;

__attribute__((target("avx2"))) inline __m128i order(unsigned half, unsigned keep) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.order[half][keep]));
}

// Stores the bytes of v that keep (a bit each) says, packed, at out[n] on, and moves n past
// them. Writes 16 bytes, whatever it keeps.
__attribute__((target("avx2,popcnt"))) inline void pack16(__m128i v, unsigned keep,
                                                          unsigned char* out, std::size_t& n) {
    const unsigned lo = keep & 0xFF;
    const unsigned hi = (keep >> 8) & 0xFF;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), _mm_shuffle_epi8(v, order(0, lo)));
    n += static_cast<std::size_t>(__builtin_popcount(lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), _mm_shuffle_epi8(v, order(1, hi)));
    n += static_cast<std::size_t>(__builtin_popcount(hi));
}

__attribute__((target("avx2"))) inline __m256i wide(const std::uint8_t* bytes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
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
    constexpr std::uint8_t kValues[kSplats] = {0xD0, 0xFE, 0xC2, 0xE2, 0x80, 0xC0, 3,
                                               4,    12,   0x0F, 0xBE, 0x9E, 0};
    for (std::size_t k = 0; k < kSplats; ++k) {
        for (std::size_t j = 0; j < 32; ++j) {
            splat_[k][j] = k == kBitOf ? static_cast<std::uint8_t>(1u << (j % 8)) : kValues[k];
        }
    }
    std::array<std::uint16_t, 16> present{};
    std::array<bool, 16> inStep{};
    for (std::size_t row = 0; row < 16; ++row) {
        const char32_t base = kRowBase[row / 4] + static_cast<char32_t>(16 * (row % 4));
        bool first = true;
        inStep[row] = true;
        for (unsigned j = 0; j < 16; ++j) {
            const std::uint16_t b = bytes[base + j];
            if (b == kAbsent) {
                continue;
            }
            const auto offset = static_cast<std::uint8_t>(b - j);
            if (first) {
                offset_[row] = offset;
                first = false;
            }
            inStep[row] = inStep[row] && offset == offset_[row];
            present[row] = static_cast<std::uint16_t>(present[row] | (1u << j));
        }
    }
    // The rows out of step with the most characters get tables of their own.
    std::array<std::size_t, 16> order{};
    for (std::size_t row = 0; row < 16; ++row) {
        order[row] = row;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::popcount(present[a]) > std::popcount(present[b]);
    });
    std::size_t tables = 0;
    for (const std::size_t row : order) {
        if (inStep[row] || present[row] == 0 || tables == kTables) {
            continue;
        }
        const char32_t base = kRowBase[row / 4] + static_cast<char32_t>(16 * (row % 4));
        for (unsigned j = 0; j < 32; ++j) {
            table_[tables][j] = static_cast<std::uint8_t>(bytes[base + j % 16]);
        }
        tableOf_[row] = tableOf_[row + 16] = static_cast<std::uint8_t>(0x80 | tables);
        inStep[row] = true; // taken in the blocks after all
        ++tables;
    }
    for (std::size_t row = 0; row < 16; ++row) {
        presentLo_[row] = presentLo_[row + 16] = static_cast<std::uint8_t>(present[row] & 0xFF);
        presentHi_[row] = presentHi_[row + 16] = static_cast<std::uint8_t>(present[row] >> 8);
        lookedUp_[row] = lookedUp_[row + 16] = inStep[row] ? 0 : 0xFF;
        offset_[row + 16] = offset_[row];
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
// popcnt and bmi: without them each count is a call.
__attribute__((target("avx2,popcnt,bmi"))) bool
Utf8Blocks::lookUp(const unsigned char* block, std::uint32_t rare, std::uint32_t threeByte,
                   std::uint32_t keep, unsigned char* out) const {
    std::uint32_t absent = 0;
    for (; rare != 0; rare &= rare - 1) {
        const auto lane = static_cast<unsigned>(__builtin_ctz(rare));
        const unsigned char* c = block + lane;
        const char32_t code = ((threeByte >> lane) & 1) != 0
                                  ? 0x2000 | ((c[1] & 0x3Fu) << 6) | (c[2] & 0x3Fu)
                                  : ((c[0] & 0x1Fu) << 6) | (c[1] & 0x3Fu);
        const std::uint16_t byte = bytes_[code];
        absent |= byte == kAbsent ? 1U : 0U;
        const std::uint32_t before = keep & ((std::uint32_t{1} << lane) - 1);
        out[__builtin_popcount(before)] = static_cast<unsigned char>(byte);
    }
    return absent == 0;
}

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
    std::size_t stop = 0;
    __m256i absent = _mm256_setzero_si256();
    bool refused = false;
    // A block reads two bytes past itself: the rest of a character that starts at its end.
    for (;;) {
        if (i + 34 > last || n + 32 > room) {
            stop = i + 32;
            break;
        }
        const __m256i v = load(s + i);
        const std::uint32_t high = mask(v);
        if ((high | carry) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), v);
            n += 32;
            i += 32;
            continue;
        }
        const __m256i next = load(s + i + 1);
        const __m256i isE2 = _mm256_cmpeq_epi8(v, wide(splat_[kE2]));
        // The leads of the sixteen rows.
        const __m256i lead2 =
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_and_si256(v, wide(splat_[kNotLast])),
                                              wide(splat_[kD0])), // D0, D1
                            _mm256_cmpeq_epi8(v, wide(splat_[kC2])));
        const __m256i lead3 = _mm256_and_si256(isE2, _mm256_cmpeq_epi8(next, wide(splat_[k80])));
        const __m256i isRow = _mm256_or_si256(lead2, lead3);
        const std::uint32_t inRows = mask(isRow);
        const std::uint32_t leads3 = mask(isE2);
        const std::uint32_t continuations =
            mask(_mm256_cmpgt_epi8(wide(splat_[kAboveContinuation]), v));
        // Every other byte above ASCII is taken for a lead, and must want the continuation
        // bytes there are.
        const std::uint32_t leads = high & ~continuations;
        const std::uint64_t wanted =
            (std::uint64_t{leads} << 1) | (std::uint64_t{leads3} << 2) | carry;
        std::uint32_t odd = static_cast<std::uint32_t>(wanted) ^ continuations;
        // Leads outside the rows, few in most texts, must be of two bytes (C2 to DF: moved by
        // -0x42 to 80..9D, the only bytes then below -98 signed) or E2, the three-byte lead of
        // the punctuation and signs a text of these scripts uses.
        const std::uint32_t others = leads & ~inRows;
        if (others != 0) {
            const std::uint32_t twoByte = mask(_mm256_cmpgt_epi8(
                wide(splat_[kBelowLead2]), _mm256_add_epi8(v, wide(splat_[kToLead2]))));
            odd |= others & ~(twoByte | leads3);
        }
        if (odd != 0) {
            stop = i + static_cast<std::size_t>(__builtin_ctz(odd)) + 4;
            break;
        }
        // The byte that picks the character in its row: the second of two, the third of three.
        const __m256i pick = _mm256_blendv_epi8(next, load(s + i + 2), lead3);
        const __m256i low = _mm256_and_si256(pick, wide(splat_[kNibble]));
        // The lead's part of the row from its own bits: D0 0, D1 4, C2 8, E2 12.
        const __m256i row = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 2), wide(splat_[kTwelve])),
                            _mm256_and_si256(_mm256_srli_epi16(v, 3), wide(splat_[kFour]))),
            _mm256_and_si256(_mm256_srli_epi16(pick, 4), wide(splat_[kThree])));
        // A row of a table: the table's number in the low bits, the top bit set. Its two
        // bits, moved to the top of their byte, choose among the four.
        const __m256i tabled = _mm256_shuffle_epi8(wide(tableOf_), row);
        const __m256i firstBit = _mm256_slli_epi16(tabled, 7);
        const __m256i fromTable = _mm256_blendv_epi8(
            _mm256_blendv_epi8(_mm256_shuffle_epi8(wide(table_[0]), low),
                               _mm256_shuffle_epi8(wide(table_[1]), low), firstBit),
            _mm256_blendv_epi8(_mm256_shuffle_epi8(wide(table_[2]), low),
                               _mm256_shuffle_epi8(wide(table_[3]), low), firstBit),
            _mm256_slli_epi16(tabled, 6));
        const __m256i inRow = _mm256_add_epi8(low, _mm256_shuffle_epi8(wide(offset_), row));
        // By the top bit of v: every byte above ASCII is a lead here or a continuation byte,
        // which the packing leaves out.
        const __m256i value =
            _mm256_blendv_epi8(v, _mm256_blendv_epi8(inRow, fromTable, tabled), v);
        const std::uint32_t keep = ~continuations;
        const std::size_t blockStart = n;
        pack16(_mm256_castsi256_si128(value), keep & 0xFFFF, out, n);
        pack16(_mm256_extracti128_si256(value, 1), keep >> 16, out, n);
        // The characters of the rows the page breaks up and that have no table, one by one;
        // few in any text.
        if (const std::uint32_t rare =
                (mask(_mm256_shuffle_epi8(wide(lookedUp_), row)) & inRows) | others;
            rare != 0 && !lookUp(s + i, rare, leads3, keep, out + blockStart)) {
            refused = true;
        }
        // A character the page has not is only gathered: it fails the whole text, and need not
        // stop the blocks where it is. Bit 3 of pick, moved to the top of its byte, chooses
        // between the two halves of the row.
        const __m256i present =
            _mm256_and_si256(_mm256_blendv_epi8(_mm256_shuffle_epi8(wide(presentLo_), row),
                                                _mm256_shuffle_epi8(wide(presentHi_), row),
                                                _mm256_slli_epi16(pick, 4)),
                             _mm256_shuffle_epi8(wide(splat_[kBitOf]), low));
        absent = _mm256_or_si256(
            absent, _mm256_and_si256(_mm256_cmpeq_epi8(present, _mm256_setzero_si256()), isRow));
        carry = wanted >> 32;
        // A three-byte character at lane 30 leaves one byte here, as a two-byte one at 31.
        carriedLead = ((leads3 >> 30) & 1) != 0 ? 2 : 1;
        i += 32;
    }
    if (carry != 0) {
        // That character is left to the byte-by-byte way, which checks its tail.
        i -= carriedLead;
        --n;
    }
    at = i;
    written = n;
    return mask(absent) != 0 || refused ? kRefused : stop;
}
#else
std::size_t Utf8Blocks::write(const unsigned char* /*s*/, std::size_t& at, std::size_t /*last*/,
                              unsigned char* /*out*/, std::size_t& /*written*/,
                              std::size_t /*room*/) const {
    return at;
}
#endif

} // namespace kvaros::document
