#include "Utf8InCodePage.h"

#include "Parallel.h"
#include "Utf8Blocks.h"
#include "Utf8Step.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvaros::document {
namespace {

constexpr std::uint16_t kAbsent = Utf8InCodePage::kAbsent;
// Below this a text is planned and written on the calling thread.
constexpr std::size_t kParallelMinBytes = std::size_t{1} << 20;
// Below this a part is written byte by byte.
constexpr std::size_t kBlocksMinBytes = 256;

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
    // A character beyond the plane has no byte: its text is not held.
    const std::uint16_t byte = st.ok && st.length <= 3 ? bytes[st.c] : kAbsent;
    if (byte == kAbsent || (st.length == 2 && st.c < 0x80) || i + st.length > to) {
        return false;
    }
    *out = static_cast<unsigned char>(byte);
    i += st.length;
    return true;
}

// Writes the characters of s[from, to) as page bytes to out, which has room for at least the
// characters that start there, and returns how many it wrote. Nothing at anything but clean
// UTF-8 of characters the page has. ASCII and two-byte characters, nearly all of a text, take
// a path without branches that depend on the text, so that words of one script between
// spaces cost no mispredictions.
std::optional<std::size_t> writePart(const unsigned char* s, std::size_t from, std::size_t to,
                                     std::size_t size, const std::uint16_t* bytes,
                                     const std::optional<Utf8Blocks>& blocks, unsigned char* out,
                                     std::size_t room) {
    // The last character is written on its own: every byte before it may then write at out[n]
    // (a continuation byte's write is overwritten by the next character's) and stay in room.
    std::size_t last = to;
    while (last > from && to - last < 4 && isContinuation(s[last - 1])) {
        --last;
    }
    if (last == from) {
        return from == to ? std::optional<std::size_t>(0) : std::nullopt;
    }
    --last;
    if (isContinuation(s[last])) {
        return std::nullopt; // four continuation bytes in a row
    }
    std::size_t i = from;
    std::size_t n = 0;
    std::uint32_t bad = 0;
    std::uint32_t afterLead = 0; // 1 when the byte before was the lead of two bytes
    const bool useBlocks = blocks && last - from >= kBlocksMinBytes;
    while (i < last) {
        // Byte by byte up to a character boundary past `stop`, and then blocks again.
        std::size_t stop = i + 32;
        if (useBlocks && afterLead == 0) {
            stop = blocks->write(s, i, last, out, n, room - 1);
            if (stop == Utf8Blocks::kRefused) {
                return std::nullopt;
            }
        }
        stop = std::min(last, stop);
        while (i < last && (i < stop || afterLead != 0)) {
            const std::uint32_t b = s[i];
            if (b >= 0xE0) {
                // Three bytes or more, or malformed: the strict step decides.
                if (afterLead != 0 || !writeOne(s, i, last, size, bytes, out + n)) {
                    return std::nullopt;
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
    if (bad != 0 || afterLead != 0 || !writeOne(s, i, to, size, bytes, out + n) || i != to) {
        return std::nullopt;
    }
    return n + 1;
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
    // ASCII is kept byte for byte; two bytes never stand for it (an overlong form). An
    // alphabet of its own may give a text's other characters the ASCII bytes it does not use.
    for (std::uint16_t b = 0; b < 0x80; ++b) {
        (*bytes)[b] = page[b] == b ? b : kAbsent;
    }
    for (std::uint16_t b = 0x21; b < 0x80; ++b) {
        if (page[b] >= 0x80 && (*bytes)[page[b]] == kAbsent) {
            (*bytes)[page[b]] = b;
        }
    }
    return bytes;
}

} // namespace

std::shared_ptr<const std::vector<std::uint16_t>>
Utf8InCodePage::bytesOf(const std::array<char16_t, 256>& page) {
    auto bytes = bytesOfPage(page);
    // Line ends, tabs and spaces are what the wrap and the search look for.
    for (std::size_t c = 0; c <= 0x20; ++c) {
        if ((*bytes)[c] == kAbsent) {
            return nullptr;
        }
    }
    return bytes;
}

std::size_t Utf8InCodePage::countCharacters(const char* utf8, std::size_t from, std::size_t to) {
    return countStarts(reinterpret_cast<const unsigned char*>(utf8), from, to);
}

Utf8InCodePage::Writer::Writer(std::shared_ptr<const std::vector<std::uint16_t>> bytes, bool blocks)
    : bytes_(std::move(bytes)) {
    if (blocks && Utf8Blocks::available()) {
        blocks_.emplace(bytes_->data());
    }
}

std::optional<std::size_t> Utf8InCodePage::Writer::write(const char* utf8, std::size_t from,
                                                         std::size_t to, std::size_t size,
                                                         char* out, std::size_t room) const {
    return writePart(reinterpret_cast<const unsigned char*>(utf8), from, to, size, bytes_->data(),
                     blocks_, reinterpret_cast<unsigned char*>(out), room);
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
    const Writer writer(bytes_);
    std::atomic<bool> failed{false};
    parallelFor(threads_, parts, [&](std::size_t k) {
        if (failed.load(std::memory_order_relaxed)) {
            return;
        }
        const std::size_t count = heldStarts_[k + 1] - heldStarts_[k];
        if (writer.write(reinterpret_cast<const char*>(utf8_), begins_[k], begins_[k + 1], size_,
                         reinterpret_cast<char*>(held) + heldStarts_[k], count) != count) {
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
