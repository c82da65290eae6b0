/*
 * Decodes strict UTF-8 one sequence at a time and tests eight bytes at once for ASCII. The lead
 * byte picks the branch, and each further byte is read only once enough bytes are known to be
 * left. The length is at least 1 even on failure, so a caller that advances by it gets past
 * malformed text.
 */
#pragma once

#include "Utf8Bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kvaros::document::utf8 {

// One step of strict decoding: a well-formed character, or the maximal part of a malformed
// sequence that is to become one U+FFFD.
struct Step {
    unsigned length;
    char32_t c;
    bool ok;
};

inline bool inRange(unsigned char b, unsigned lo, unsigned hi) {
    return b >= lo && b <= hi;
}

// Needs i < end, as s[i] is read unchecked.
inline Step step(const unsigned char* s, std::size_t i, std::size_t end) {
    const unsigned char b = s[i];
    if (b < 0x80) {
        return {1, b, true};
    }
    const std::size_t left = end - i;
    // C0 and C1 are left out: they could only spell ASCII in two bytes.
    if (inRange(b, 0xC2, 0xDF)) {
        if (left >= 2 && isContinuation(s[i + 1])) {
            return {2, (char32_t{b & 0x1Fu} << 6) | (s[i + 1] & 0x3Fu), true};
        }
        return {1, kReplacement, false};
    }
    if (inRange(b, 0xE0, 0xEF)) {
        // After E0, a second byte below A0 would spell a character under U+0800, which fits two
        // bytes.
        const unsigned lo = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = b == 0xED ? 0x9F : 0xBF; // no surrogates
        if (left < 2 || !inRange(s[i + 1], lo, hi)) {
            return {1, kReplacement, false};
        }
        if (left < 3 || !isContinuation(s[i + 2])) {
            // E2 82 41 gives length 2, so 41 is decoded next as itself.
            return {2, kReplacement, false};
        }
        return {
            3, (char32_t{b & 0x0Fu} << 12) | (char32_t{s[i + 1] & 0x3Fu} << 6) | (s[i + 2] & 0x3Fu),
            true};
    }
    if (inRange(b, 0xF0, 0xF4)) {
        // These bounds keep the result within U+10000 to U+10FFFF.
        const unsigned lo = b == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = b == 0xF4 ? 0x8F : 0xBF;
        if (left < 2 || !inRange(s[i + 1], lo, hi)) {
            return {1, kReplacement, false};
        }
        if (left < 3 || !isContinuation(s[i + 2])) {
            return {2, kReplacement, false};
        }
        if (left < 4 || !isContinuation(s[i + 3])) {
            return {3, kReplacement, false};
        }
        return {4,
                (char32_t{b & 0x07u} << 18) | (char32_t{s[i + 1] & 0x3Fu} << 12) |
                    (char32_t{s[i + 2] & 0x3Fu} << 6) | (s[i + 3] & 0x3Fu),
                true};
    }
    return {1, kReplacement, false};
}

// True when the 8 bytes at s[i] are all ASCII.
inline bool asciiWord(const unsigned char* s, std::size_t i) {
    // memcpy allows any alignment; all 8 bytes must be readable.
    std::uint64_t w = 0;
    std::memcpy(&w, s + i, 8);
    return (w & 0x8080808080808080ull) == 0;
}

} // namespace kvaros::document::utf8
