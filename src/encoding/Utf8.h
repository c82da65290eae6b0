#pragma once

#include "TextBuffer.h"
#include "Utf8Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvaros::document {

// Which characters of the Basic Multilingual Plane a text holds: one bit each, and whether it
// holds any beyond the plane. The fonts measure and look up only the plane's; lines with the
// others are laid out by the shaper.
struct CharacterSet {
    std::array<std::uint64_t, 1024> bits{};
    bool beyondPlane = false;

    void add(char32_t c) {
        if (c >= 0x10000) {
            beyondPlane = true;
            return;
        }
        bits[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
    bool has(char32_t c) const { return c < 0x10000 && ((bits[c >> 6] >> (c & 63)) & 1) != 0; }
    void merge(const CharacterSet& other) {
        for (std::size_t i = 0; i < bits.size(); ++i) {
            bits[i] |= other.bits[i];
        }
        beyondPlane = beyondPlane || other.beyondPlane;
    }
    bool operator==(const CharacterSet&) const = default;
};

// True when bytes are well-formed UTF-8, allowing one sequence cut short at the very end.
bool isValidUtf8Sample(const char* bytes, std::size_t size);

// The text as clean UTF-8: every character in its shortest form. A malformed sequence (stray
// or cut bytes, overlongs, surrogates) becomes one U+FFFD for each maximal bad part. A text that is
// clean already is given back as it is. Checked in parallel on up to `threads` workers.
TextBuffer cleanUtf8(TextBuffer text, CharacterSet& used, unsigned threads = 0);

// UTF-16 (no byte order mark) as clean UTF-8, with the same replacements; a surrogate pair is
// its character beyond the plane.
TextBuffer utf16ToUtf8(const char* bytes, std::size_t size, bool bigEndian, CharacterSet& used);

// Where the first `chars` characters of text[from, to) end (to when there are fewer).
std::size_t advanceChars(const char* text, std::size_t from, std::size_t to, std::size_t chars);

// How many characters text[from, to) holds.
std::size_t countChars(const char* text, std::size_t from, std::size_t to);

} // namespace kvaros::document
