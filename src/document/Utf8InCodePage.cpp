#include "Utf8InCodePage.h"

#include "Parallel.h"
#include "Utf8Step.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kvaros::document {
namespace {

constexpr std::uint16_t kAbsent = Utf8InCodePage::kAbsent;
// Below this a text is planned and written on the calling thread.
constexpr std::size_t kParallelMinBytes = std::size_t{1} << 20;

// The bytes of s[from, to) that start a character (all but 10xxxxxx): the characters of
// clean UTF-8 that start there.
std::size_t countStarts(const unsigned char* s, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    std::size_t i = from;
#if defined(__SSE2__)
    // Signed, a continuation byte is -128..-65.
    const __m128i floor = _mm_set1_epi8(-65);
    while (i + 16 <= to) {
        __m128i sum = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 16 <= to; ++round, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            sum = _mm_sub_epi8(sum, _mm_cmpgt_epi8(v, floor));
        }
        const __m128i total = _mm_sad_epu8(sum, _mm_setzero_si128());
        n += static_cast<std::size_t>(_mm_cvtsi128_si32(total)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
    }
#endif
    for (; i < to; ++i) {
        n += isContinuation(s[i]) ? 0U : 1U;
    }
    return n;
}

// One character of clean UTF-8 at s[i], of the page, written at out; false otherwise. Moves i
// past it.
bool writeOne(const unsigned char* s, std::size_t& i, std::size_t to, std::size_t size,
              const std::uint16_t* bytes, unsigned char* out) {
    const utf8::Step st = utf8::step(s, i, size);
    const std::uint16_t byte = st.ok ? bytes[st.length <= 3 ? st.c : kReplacement] : kAbsent;
    if (byte == kAbsent || (st.length == 2 && st.c < 0x80) || i + st.length > to) {
        return false;
    }
    *out = static_cast<unsigned char>(byte);
    i += st.length;
    return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KVAROS_BLOCK_PATH 1

// Two-byte characters of the leads D0, D1 (Cyrillic) and C2 (Latin-1 signs: «», no-break
// space, §, °...) in twelve rows of sixteen: row 4 * lead class + (second byte >> 4 & 3).
// Where the page's bytes for a row's characters run in step with them (byte = offset + low
// four bits), the row is taken by the block path; a row the page breaks up (Ё, ё and their
// neighbours in Windows-1251) goes the byte-by-byte way.
struct BlockTables {
    alignas(16) std::uint8_t offset[16] = {};
    alignas(16) std::uint8_t broken[16] = {};    // 0xFF for a row the block path does not take
    alignas(16) std::uint8_t presentLo[16] = {}; // bit j: the page has the row's character j
    alignas(16) std::uint8_t presentHi[16] = {}; // and j + 8
};

BlockTables blockTables(const std::uint16_t* bytes) {
    constexpr char32_t kRowBase[3] = {0x400, 0x440, 0x80};
    BlockTables t;
    for (std::size_t row = 0; row < 16; ++row) {
        if (row >= 12) {
            t.broken[row] = 0xFF;
            continue;
        }
        const char32_t base = kRowBase[row / 4] + static_cast<char32_t>(16 * (row % 4));
        bool first = true;
        for (unsigned j = 0; j < 16; ++j) {
            const std::uint16_t b = bytes[base + j];
            if (b == kAbsent) {
                continue;
            }
            const auto offset = static_cast<std::uint8_t>(b - j);
            if (first) {
                t.offset[row] = offset;
                first = false;
            } else if (offset != t.offset[row]) {
                t.broken[row] = 0xFF;
            }
            (j < 8 ? t.presentLo : t.presentHi)[row] |= static_cast<std::uint8_t>(1u << (j % 8));
        }
    }
    return t;
}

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

bool hasByteShuffle() {
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return has;
}

inline __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// Writes 16-byte blocks of ASCII and of the rows the block path takes, from i on while they
// come and out has room for a whole block. Stops at the first block with anything else, i and
// n at a character boundary, and returns how far the byte-by-byte way should go from there:
// just past the first character the blocks do not take.
__attribute__((target("ssse3,popcnt"))) std::size_t
writeBlocks(const unsigned char* s, std::size_t& at, std::size_t last, const BlockTables& table,
            unsigned char* out, std::size_t& written, std::size_t room) {
    // Kept in registers: out's stores could otherwise be taken to change them.
    std::size_t i = at;
    std::size_t n = written;
    const auto done = [&](std::size_t stop) {
        at = i;
        written = n;
        return stop;
    };
    static const PackShuffles pack;
    const __m128i d0 = _mm_set1_epi8(static_cast<char>(0xD0));
    const __m128i d1 = _mm_set1_epi8(static_cast<char>(0xD1));
    const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i top2 = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i contBits = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i three = _mm_set1_epi8(3);
    const __m128i four = _mm_set1_epi8(4);
    const __m128i eight = _mm_set1_epi8(8);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i seven = _mm_set1_epi8(7);
    const __m128i bitOf = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i zero = _mm_setzero_si128();
    const __m128i offsets = load16(table.offset);
    const __m128i broken = load16(table.broken);
    const __m128i presentLo = load16(table.presentLo);
    const __m128i presentHi = load16(table.presentHi);
    // A block reads one byte past itself, the second byte of a character at its end.
    while (i + 17 <= last && n + 16 <= room) {
        const __m128i v = load16(s + i);
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), v);
            n += 16;
            i += 16;
            continue;
        }
        const __m128i isD1 = _mm_cmpeq_epi8(v, d1);
        const __m128i isC2 = _mm_cmpeq_epi8(v, c2);
        const __m128i isLead = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, d0), isD1), isC2);
        const auto lead = static_cast<unsigned>(_mm_movemask_epi8(isLead));
        const auto cont = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top2), contBits)));
        if (const unsigned odd = high & ~(lead | cont); odd != 0) {
            return done(i + static_cast<unsigned>(__builtin_ctz(odd)) + 1);
        }
        if (cont != ((lead << 1) & 0xFFFF)) {
            return done(i + 16); // not clean: the byte-by-byte way says so
        }
        const __m128i next = load16(s + i + 1);
        const __m128i low = _mm_and_si128(next, nibble);
        const __m128i row =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(isD1, four), _mm_and_si128(isC2, eight)),
                         _mm_and_si128(_mm_srli_epi16(next, 4), three));
        const __m128i bits = _mm_shuffle_epi8(bitOf, low);
        const __m128i present = _mm_and_si128(
            _mm_or_si128(
                _mm_andnot_si128(_mm_cmpgt_epi8(low, seven), _mm_shuffle_epi8(presentLo, row)),
                _mm_and_si128(_mm_cmpgt_epi8(low, seven), _mm_shuffle_epi8(presentHi, row))),
            bits);
        const __m128i refused =
            _mm_or_si128(_mm_shuffle_epi8(broken, row), _mm_cmpeq_epi8(present, zero));
        if (const unsigned hard = static_cast<unsigned>(_mm_movemask_epi8(refused)) & lead;
            hard != 0) {
            return done(i + static_cast<unsigned>(__builtin_ctz(hard)) + 2);
        }
        const __m128i found = _mm_add_epi8(low, _mm_shuffle_epi8(offsets, row));
        const __m128i value =
            _mm_or_si128(_mm_and_si128(isLead, found), _mm_andnot_si128(isLead, v));
        // A lead as the last byte waits for the next block, with its second byte.
        const unsigned take = (lead & 0x8000) != 0 ? 15 : 16;
        const unsigned keep = ~cont & (take == 16 ? 0xFFFFu : 0x7FFFu);
        const unsigned lo = keep & 0xFF;
        const unsigned hi = (keep >> 8) & 0xFF;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n),
                         _mm_shuffle_epi8(value, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                                                     pack.order[lo]))));
        n += static_cast<std::size_t>(__builtin_popcount(lo));
        _mm_storel_epi64(
            reinterpret_cast<__m128i*>(out + n),
            _mm_shuffle_epi8(_mm_srli_si128(value, 8),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pack.order[hi]))));
        n += static_cast<std::size_t>(__builtin_popcount(hi));
        i += take;
    }
    return done(i + 16);
}
#endif

// Writes the characters of s[from, to) as page bytes to out, which has room for exactly the
// characters that start there. False at anything but clean UTF-8 of characters the page has.
// ASCII and two-byte characters, nearly all of a text, take a path without branches that
// depend on the text, so that words of one script between spaces cost no mispredictions.
bool writePart(const unsigned char* s, std::size_t from, std::size_t to, std::size_t size,
               const std::uint16_t* bytes, unsigned char* out, std::size_t room) {
    // The last character is written on its own: every byte before it may then write at out[n]
    // (a continuation byte's write is overwritten by the next character's) and stay in room.
    std::size_t last = to;
    while (last > from && to - last < 4 && isContinuation(s[last - 1])) {
        --last;
    }
    if (last == from) {
        return from == to;
    }
    --last;
    if (isContinuation(s[last])) {
        return false; // four continuation bytes in a row
    }
    std::size_t i = from;
    std::size_t n = 0;
    std::uint32_t bad = 0;
    std::uint32_t afterLead = 0; // 1 when the byte before was the lead of two bytes
#if defined(KVAROS_BLOCK_PATH)
    const bool blocks = hasByteShuffle();
    const BlockTables table = blockTables(bytes);
#endif
    while (i < last) {
        // Byte by byte up to a character boundary past `stop`, and then blocks again.
        std::size_t stop = i + 16;
#if defined(KVAROS_BLOCK_PATH)
        if (blocks && afterLead == 0) {
            stop = writeBlocks(s, i, last, table, out, n, room - 1);
        }
#endif
        stop = std::min(last, stop);
        while (i < last && (i < stop || afterLead != 0)) {
            const std::uint32_t b = s[i];
            if (b >= 0xE0) {
                // Three bytes or more, or malformed: the strict step decides.
                if (afterLead != 0 || !writeOne(s, i, last, size, bytes, out + n)) {
                    return false;
                }
                ++n;
                continue;
            }
            const std::uint32_t next = s[i + 1];
            const std::uint32_t lead = b >= 0xC0 ? 1 : 0;
            const std::uint32_t continuation = (b & 0xC0) == 0x80 ? 1 : 0;
            // A continuation byte must follow a lead, and a lead be followed by one; two bytes
            // must not stand for ASCII.
            bad |= (continuation ^ afterLead) | (lead & (b < 0xC2 ? 1 : 0));
            const std::uint32_t twoByte = bytes[((b & 0x1Fu) << 6) | (next & 0x3Fu)];
            const std::uint32_t pick = 0u - lead; // all ones for a lead
            const std::uint32_t v = (twoByte & pick) | (b & ~pick);
            bad |= v == kAbsent ? 1 : 0;
            out[n] = static_cast<unsigned char>(v);
            n += continuation ^ 1;
            afterLead = lead;
            ++i;
        }
    }
    return bad == 0 && afterLead == 0 && writeOne(s, i, to, size, bytes, out + n) && i == to;
}

std::shared_ptr<const std::vector<std::uint16_t>>
bytesOfPage(const std::array<char16_t, 256>& page) {
    auto bytes = std::make_shared<std::vector<std::uint16_t>>(0x10000, kAbsent);
    for (std::size_t b = 0x80; b < 256; ++b) {
        std::uint16_t& slot = (*bytes)[page[b]];
        if (slot == kAbsent) {
            slot = static_cast<std::uint16_t>(b);
        }
    }
    // ASCII is kept byte for byte; two bytes never stand for it (an overlong form).
    for (std::uint16_t b = 0; b < 0x80; ++b) {
        (*bytes)[b] = page[b] == b ? b : kAbsent;
    }
    return bytes;
}

} // namespace

std::shared_ptr<const std::vector<std::uint16_t>>
Utf8InCodePage::bytesOf(const std::array<char16_t, 256>& page) {
    auto bytes = bytesOfPage(page);
    for (std::size_t c = 0; c < 0x80; ++c) {
        if ((*bytes)[c] == kAbsent) {
            return nullptr;
        }
    }
    return bytes;
}

std::size_t Utf8InCodePage::countCharacters(const char* utf8, std::size_t from, std::size_t to) {
    return countStarts(reinterpret_cast<const unsigned char*>(utf8), from, to);
}

bool Utf8InCodePage::writeCharacters(const char* utf8, std::size_t from, std::size_t to,
                                     std::size_t size, const std::vector<std::uint16_t>& bytes,
                                     char* out, std::size_t room) {
    return writePart(reinterpret_cast<const unsigned char*>(utf8), from, to, size, bytes.data(),
                     reinterpret_cast<unsigned char*>(out), room);
}

std::optional<Utf8InCodePage> Utf8InCodePage::plan(const char* utf8, std::size_t size,
                                                   const std::array<char16_t, 256>& page,
                                                   unsigned threads, std::size_t partBytes) {
    Utf8InCodePage held;
    held.utf8_ = reinterpret_cast<const unsigned char*>(utf8);
    held.size_ = size;
    held.threads_ = size < kParallelMinBytes ? 1 : threads;
    held.bytes_ = bytesOf(page);
    if (!held.bytes_) {
        return std::nullopt;
    }
    partBytes = std::max<std::size_t>(partBytes, 1);
    const std::size_t parts = std::max<std::size_t>(1, (size + partBytes - 1) / partBytes);
    held.begins_.assign(parts + 1, size);
    const unsigned char* s = held.utf8_;
    for (std::size_t k = 0; k < parts; ++k) {
        const std::size_t at = k * partBytes;
        held.begins_[k] =
            k == 0 ? 0 : std::max(at + continuationsAt(utf8, at, size), held.begins_[k - 1]);
    }
    std::vector<std::size_t> counts(parts, 0);
    parallelFor(held.threads_, parts, [&](std::size_t k) {
        counts[k] = countStarts(s, held.begins_[k], held.begins_[k + 1]);
    });
    held.heldStarts_.assign(parts + 1, 0);
    for (std::size_t k = 0; k < parts; ++k) {
        held.heldStarts_[k + 1] = held.heldStarts_[k] + counts[k];
    }
    return held;
}

bool Utf8InCodePage::writeInto(char* heldText,
                               const std::function<void(std::size_t part)>& partWritten) const {
    auto* held = reinterpret_cast<unsigned char*>(heldText);
    const std::size_t parts = begins_.size() - 1;
    std::atomic<bool> failed{false};
    parallelFor(threads_, parts, [&](std::size_t k) {
        if (failed.load(std::memory_order_relaxed)) {
            return;
        }
        if (!writePart(utf8_, begins_[k], begins_[k + 1], size_, bytes_->data(),
                       held + heldStarts_[k], heldStarts_[k + 1] - heldStarts_[k])) {
            failed.store(true, std::memory_order_relaxed);
            return;
        }
        if (partWritten) {
            partWritten(k);
        }
    });
    return !failed.load();
}

std::optional<TextBuffer> Utf8InCodePage::write() const {
    TextBuffer out(heldStarts_.back());
    if (!writeInto(out.data(), {})) {
        return std::nullopt;
    }
    return out;
}

} // namespace kvaros::document
