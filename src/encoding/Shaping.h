#pragma once

#include "Utf8.h"
#include "Utf8Bytes.h"

#include <bit>

#include <cstddef>

namespace kvaros::document {

// True for a character of the plane that shows as an emoji unless a text selector follows:
// drawn from a colour font, so its line is laid out by the shaper as the emoji beyond the plane.
inline bool showsAsEmoji(char32_t c) {
    struct Range {
        char32_t first;
        char32_t last;
    };
    static constexpr Range kEmoji[] = {
        {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE},
        {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
        {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
        {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD},
        {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E},
        {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
        {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}};
    if (c < kEmoji[0].first || c > 0x2B55) {
        return false;
    }
    for (const Range& r : kEmoji) {
        if (c <= r.last) {
            return c >= r.first;
        }
    }
    return false;
}

// True for a character whose look depends on its neighbours or whose line is not read left
// to right: marks that combine, the right-to-left scripts, the joining and the Indic ones,
// the controls of direction and joining, the presentation forms and the emoji. A line holding one
// is laid out by the font's shaper; the others are measured and drawn glyph by glyph.
inline bool needsShaping(char32_t c) {
    if (c < 0x300) {
        return false;
    }
    if (c < 0x370) {
        return true; // combining diacritics
    }
    if (c < 0x483) {
        return false;
    }
    if (c < 0x48A) {
        return true; // Cyrillic combining marks
    }
    if (c < 0x591) {
        return false;
    }
    if (c < 0x1000) {
        return true; // Hebrew to Tibetan: right-to-left, joining and Indic scripts
    }
    if (c < 0x10A0) {
        return true; // Myanmar
    }
    if ((c >= 0x1780 && c < 0x1800) || (c >= 0x1AB0 && c < 0x1B00) || (c >= 0x1DC0 && c < 0x1E00)) {
        return true; // Khmer, combining extensions
    }
    if ((c >= 0x200C && c < 0x2010) || (c >= 0x202A && c < 0x202F) || (c >= 0x2066 && c < 0x206A) ||
        (c >= 0x20D0 && c < 0x2100)) {
        return true; // joiners, directions, marks for symbols
    }
    if (showsAsEmoji(c)) {
        return true;
    }
    if (c >= 0xA8E0 && c < 0xA900) {
        return true; // Devanagari extended
    }
    if ((c >= 0xFB1D && c < 0xFE00) || (c >= 0xFE00 && c < 0xFE10) || (c >= 0xFE20 && c < 0xFE30) ||
        (c >= 0xFE70 && c < 0xFF00)) {
        return true; // presentation forms, variation selectors, half marks
    }
    return c >= 0x10000; // beyond the plane: emoji and their sequences, historic scripts
}

// True when the UTF-8 of a line holds a character that needs shaping. Only the lead bytes of
// the blocks named above are decoded: Cyrillic, Greek and Latin lines are passed over at the
// speed of a byte scan.
inline bool lineNeedsShaping(const char* text, std::size_t size) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = s[i];
        if (b < 0xCC || (b >= 0xCE && b < 0xD2) || isContinuation(b)) {
            continue;
        }
        if (b >= 0xF0) {
            return true;
        }
        char32_t c = 0;
        if (b < 0xE0) {
            if (i + 1 >= size) {
                return false;
            }
            c = (char32_t{b & 0x1Fu} << 6) | (s[i + 1] & 0x3Fu);
        } else {
            if (i + 2 >= size) {
                return false;
            }
            c = (char32_t{b & 0x0Fu} << 12) | (char32_t{s[i + 1] & 0x3Fu} << 6) |
                (s[i + 2] & 0x3Fu);
        }
        if (needsShaping(c)) {
            return true;
        }
    }
    return false;
}

// True when a set holds a character that needs shaping beyond the combining diacritics, which a
// text held a byte a character draws as the font places them. Such a text is not held: its
// lines are laid out by the shaper, which reads UTF-8.
inline bool holdsShapedCharacters(const CharacterSet& characters) {
    if (characters.beyondPlane) {
        return true;
    }
    for (std::size_t w = 0x370 / 64; w < characters.bits.size(); ++w) {
        for (std::uint64_t bits = characters.bits[w]; bits != 0; bits &= bits - 1) {
            if (needsShaping(static_cast<char32_t>(
                    w * 64 + static_cast<std::size_t>(std::countr_zero(bits))))) {
                return true;
            }
        }
    }
    return false;
}

} // namespace kvaros::document
