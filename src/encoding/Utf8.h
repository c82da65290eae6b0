#pragma once

#include "TextBuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvaros::document {

// Which characters of the Basic Multilingual Plane a text holds: one bit each. The fonts
// measure and look up only these.
struct CharacterSet {
    std::array<std::uint64_t, 1024> bits{};

    void add(char32_t c) { bits[(c >> 6) & 1023] |= std::uint64_t{1} << (c & 63); }
    bool has(char32_t c) const { return c < 0x10000 && ((bits[c >> 6] >> (c & 63)) & 1) != 0; }
    void merge(const CharacterSet& other) {
        for (std::size_t i = 0; i < bits.size(); ++i) {
            bits[i] |= other.bits[i];
        }
    }
    bool operator==(const CharacterSet&) const = default;
};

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
// character of the Basic Multilingual Plane and i moves at least one byte.
inline char32_t decodeUtf8(const unsigned char* s, std::size_t& i, std::size_t end) {
    const unsigned char b = s[i];
    if (b < 0xC0 || b >= 0xF0 || end - i < 2) {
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

// Appends the UTF-8 of a character of the Basic Multilingual Plane.
inline char* encodeUtf8(char32_t c, char* out) {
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

// True when bytes are well-formed UTF-8, allowing one sequence cut short at the very end.
bool isValidUtf8Sample(const char* bytes, std::size_t size);

// The text as clean UTF-8: every character of the Basic Multilingual Plane in its shortest
// form. A malformed sequence (stray or cut bytes, overlongs, surrogates) becomes one U+FFFD
// for each maximal bad part, and so does a character beyond the plane. A text that is clean
// already is given back as it is. Checked in parallel on up to `threads` workers.
TextBuffer cleanUtf8(TextBuffer text, CharacterSet& used, unsigned threads = 0);

// UTF-16 (no byte order mark) as clean UTF-8, with the same replacements.
TextBuffer utf16ToUtf8(const char* bytes, std::size_t size, bool bigEndian, CharacterSet& used);

// Where the first `chars` characters of text[from, to) end (to when there are fewer).
std::size_t advanceChars(const char* text, std::size_t from, std::size_t to, std::size_t chars);

// How many characters text[from, to) holds.
std::size_t countChars(const char* text, std::size_t from, std::size_t to);

} // namespace kvaros::document
