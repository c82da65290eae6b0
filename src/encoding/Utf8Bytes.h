#pragma once

#include <cstddef>

namespace kvaros::document {

// The bytes of one UTF-8 character, read and written where speed matters: inline, and below
// both the strict decoder (Utf8Step.h) and the text functions (Utf8.h).

inline constexpr char32_t kReplacement = 0xFFFD;

inline bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// How many bytes from s[at] on (three at most, none at or past end) continue a character:
// the rest of the one before. A piece of text cut at `at` starts its characters after them.
inline std::size_t continuationsAt(const char* s, std::size_t at, std::size_t end) {
    std::size_t n = 0;
    while (n < 3 && at + n < end && isContinuation(static_cast<unsigned char>(s[at + n]))) {
        ++n;
    }
    return n;
}

// Decodes the character at s[i] (i < end) of clean UTF-8 and moves i past it. Safe on any
// bytes: a sequence is never read past end, and whatever the bytes are the result is a
// character of the Basic Multilingual Plane and i moves at least one byte. A character beyond
// the plane is passed over whole and gives U+FFFD: the tables of the plane look it up as that,
// and its line is laid out by the shaper.
inline char32_t decodeUtf8(const unsigned char* s, std::size_t& i, std::size_t end) {
    const unsigned char b = s[i];
    if (b >= 0xF0) {
        ++i;
        for (int k = 0; k < 3 && i < end && isContinuation(s[i]); ++k) {
            ++i;
        }
        return kReplacement;
    }
    if (b < 0xC0 || end - i < 2) {
        ++i;
        return b < 0x80 ? b : kReplacement;
    }
    if (b < 0xE0) {
        const char32_t c = (char32_t{b & 0x1Fu} << 6) | (s[i + 1] & 0x3Fu);
        i += 2;
        return c;
    }
    if (end - i < 3) {
        ++i;
        return kReplacement;
    }
    const char32_t c =
        (char32_t{b & 0x0Fu} << 12) | (char32_t{s[i + 1] & 0x3Fu} << 6) | (s[i + 2] & 0x3Fu);
    i += 3;
    return c;
}

// The same, but a character beyond the plane (four bytes of clean UTF-8) is given as itself.
inline char32_t decodeUtf8Whole(const unsigned char* s, std::size_t& i, std::size_t end) {
    if (s[i] >= 0xF0 && end - i >= 4 && isContinuation(s[i + 1]) && isContinuation(s[i + 2]) &&
        isContinuation(s[i + 3])) {
        const char32_t c = (char32_t{s[i] & 0x07u} << 18) | (char32_t{s[i + 1] & 0x3Fu} << 12) |
                           (char32_t{s[i + 2] & 0x3Fu} << 6) | (s[i + 3] & 0x3Fu);
        i += 4;
        return c;
    }
    return decodeUtf8(s, i, end);
}

// Appends the UTF-8 of a character.
inline char* encodeUtf8(char32_t c, char* out) {
    if (c >= 0x10000) {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
        return out;
    }
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace kvaros::document
