#include "Utf8.h"

#include "Parallel.h"
#include "Utf8Step.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kvaros::document {
namespace {

// Below this a text is checked on the calling thread.
constexpr std::size_t kParallelMinBytes = std::size_t{1} << 20;
constexpr std::size_t kChunkBytes = std::size_t{4} << 20;

using utf8::asciiWord;
using utf8::step;
using utf8::Step;

// Checks the characters that start in [from, to) and returns where the last one ends, or
// npos at the first one that is not clean.
constexpr std::size_t kBad = static_cast<std::size_t>(-1);

std::size_t checkClean(const unsigned char* s, std::size_t from, std::size_t to, std::size_t size,
                       CharacterSet& used) {
    // Two-byte characters (Cyrillic, Greek, accented Latin) are most of a text beyond ASCII:
    // they are marked in a byte table, which costs a store and no read, and gathered at the end.
    std::array<unsigned char, 0x800> two{};
    std::size_t i = from;
    while (i < to) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            while (i + 8 <= to && asciiWord(s, i)) {
                i += 8;
            }
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF && i + 1 < size && isContinuation(s[i + 1])) {
            two[((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu)] = 1;
            i += 2;
            continue;
        }
        const Step st = step(s, i, size);
        if (!st.ok) {
            return kBad;
        }
        used.add(st.c);
        i += st.length;
    }
    for (char32_t c = 0x80; c < 0x800; ++c) {
        if (two[c] != 0) {
            used.add(c);
        }
    }
    return i;
}

// The clean UTF-8 of a text that is not clean: one pass to size it, one to write it.
TextBuffer rebuild(const TextBuffer& text, CharacterSet& used) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t out = 0;
    for (std::size_t i = 0; i < size;) {
        const Step st = step(s, i, size);
        out += st.ok ? st.length : 3;
        i += st.length;
    }
    TextBuffer result(out);
    char* w = result.data();
    for (std::size_t i = 0; i < size;) {
        const Step st = step(s, i, size);
        const char32_t c = st.ok ? st.c : kReplacement;
        if (c >= 0x80) {
            used.add(c);
        }
        w = encodeUtf8(c, w);
        i += st.length;
    }
    return result;
}

} // namespace

bool isValidUtf8Sample(const char* bytes, std::size_t size) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size;) {
        const Step st = step(s, i, size);
        if (!st.ok) {
            return i + st.length == size && s[i] >= 0xC2 && s[i] <= 0xF4;
        }
        i += st.length;
    }
    return true;
}

TextBuffer cleanUtf8(TextBuffer text, CharacterSet& used, unsigned threads) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const std::size_t chunks =
        size < kParallelMinBytes ? 1 : (size + kChunkBytes - 1) / kChunkBytes;
    std::vector<CharacterSet> sets(chunks);
    std::vector<std::size_t> begins(chunks, 0);
    std::vector<std::size_t> ends(chunks, 0);
    parallelFor(chunks == 1 ? 1 : threads, chunks, [&](std::size_t c) {
        std::size_t from = c * kChunkBytes;
        const std::size_t to = c + 1 == chunks ? size : from + kChunkBytes;
        // A chunk starts at its first character; the one before must end exactly there.
        from += continuationsAt(text.data(), from, to);
        begins[c] = from;
        ends[c] = checkClean(s, from, to, size, sets[c]);
    });
    bool clean = true;
    for (std::size_t c = 0; c < chunks && clean; ++c) {
        clean = ends[c] != kBad && (c == 0 ? begins[c] == 0 : begins[c] == ends[c - 1]);
    }
    if (clean) {
        for (const CharacterSet& set : sets) {
            used.merge(set);
        }
        return text;
    }
    return rebuild(text, used);
}

TextBuffer utf16ToUtf8(const char* bytes, std::size_t size, bool bigEndian, CharacterSet& used) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    const std::size_t units = size / 2;
    auto unit = [&](std::size_t k) -> char32_t {
        const unsigned a = s[2 * k];
        const unsigned b = s[2 * k + 1];
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    // Each unit gives at most three bytes, a pair four; a lone odd byte gives one U+FFFD.
    TextBuffer out(units * 3 + 3);
    char* w = out.data();
    for (std::size_t k = 0; k < units; ++k) {
        char32_t c = unit(k);
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A pair is a character beyond the plane; a lone half is U+FFFD.
            if (c <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
                ++k;
            } else {
                c = kReplacement;
            }
        }
        if (c >= 0x80) {
            used.add(c);
        }
        w = encodeUtf8(c, w);
    }
    if (size % 2 != 0) {
        used.add(kReplacement);
        w = encodeUtf8(kReplacement, w);
    }
    out.truncate(static_cast<std::size_t>(w - out.data()));
    return out;
}

std::size_t advanceChars(const char* text, std::size_t from, std::size_t to, std::size_t chars) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = from;
    for (std::size_t n = 0; n < chars && i < to; ++n) {
        decodeUtf8(s, i, to);
    }
    return i;
}

std::size_t countChars(const char* text, std::size_t from, std::size_t to) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++n) {
        decodeUtf8(s, i, to);
    }
    return n;
}

} // namespace kvaros::document
