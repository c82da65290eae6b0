/*
 * Builds a byte-to-character table for a text out of a base table and the set of characters the
 * text uses. That set, with the ASCII usage when a caller supplies it, decides which entries of
 * the base may be overwritten, and the others are copied unchanged. The functions share no state,
 * and running out of bytes gives an empty result, not a partial table.
 */
#include "Alphabet.h"

#include <bit>
#include <vector>

namespace kvaros::document {

std::size_t characterCount(const CharacterSet& characters) {
    std::size_t n = 0;
    for (const std::uint64_t word : characters.bits) {
        n += static_cast<std::size_t>(std::popcount(word));
    }
    // The set may hold ASCII as well; only what lies beyond it is counted.
    for (char32_t c = 0; c < 0x80; ++c) {
        n -= characters.has(c) ? 1U : 0U;
    }
    return n;
}

std::array<bool, 128> asciiOf(const char* text, std::size_t size) {
    std::array<bool, 256> seen{};
    for (std::size_t i = 0; i < size; ++i) {
        seen[static_cast<unsigned char>(text[i])] = true;
    }
    std::array<bool, 128> ascii{};
    for (std::size_t c = 0; c < ascii.size(); ++c) {
        ascii[c] = seen[c];
    }
    return ascii;
}

std::optional<Alphabet> alphabetFor(const Alphabet& base, const CharacterSet& characters,
                                    const std::array<bool, 128>* asciiUsed) {
    Alphabet alphabet = base;
    CharacterSet inBase;
    for (std::size_t b = 0x80; b < 256; ++b) {
        inBase.add(base[b]);
    }
    // The bytes free for the characters base lacks, those above ASCII first.
    std::vector<std::size_t> free;
    for (std::size_t b = 0x80; b < 256; ++b) {
        if (!characters.has(base[b])) {
            free.push_back(b);
        }
    }
    if (asciiUsed != nullptr) {
        for (std::size_t b = 0x21; b < 0x80; ++b) {
            if (!(*asciiUsed)[b]) {
                free.push_back(b);
            }
        }
    }
    std::size_t next = 0;
    for (std::size_t word = 0; word < characters.bits.size(); ++word) {
        // Each pass takes the lowest set bit and then clears it, so characters get bytes in
        // ascending order: bit 16 of word 16 is 16 * 64 + 16 = 1040, U+0410.
        for (std::uint64_t bits = characters.bits[word]; bits != 0; bits &= bits - 1) {
            const auto c =
                static_cast<char32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
            if (c < 0x80 || inBase.has(c)) {
                continue;
            }
            // Tested only once a character needs a byte, so a set that uses up the free bytes
            // exactly still succeeds.
            if (next == free.size()) {
                return std::nullopt;
            }
            alphabet[free[next++]] = static_cast<char16_t>(c);
        }
    }
    return alphabet;
}

} // namespace kvaros::document
