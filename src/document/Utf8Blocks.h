#pragma once

#include <cstddef>
#include <cstdint>

namespace kvaros::document {

// The SIMD part of holding UTF-8 in a code page: 32 bytes at a time, the characters nearly
// every Russian text is made of. Two-byte characters of the leads D0 and D1 (Cyrillic) and C2
// (Latin-1 signs: «», no-break space, §, °...) and three-byte ones of E2 80 (dashes, quotation
// marks, …) fall in sixteen rows of sixteen, row 4 * lead + (last byte >> 4 & 3). A row whose
// characters the page holds in step (byte = offset + low four bits) costs nothing more than
// ASCII; a row it breaks up (Ё, ё, the dashes in Windows-1251) is looked up one character at
// a time after the block is written.
class Utf8Blocks {
public:
    // bytes: the page's byte of each character of the plane, Utf8InCodePage::kAbsent where it
    // has none.
    explicit Utf8Blocks(const std::uint16_t* bytes);

    // Whether this processor has the instructions the blocks need (AVX2).
    static bool available();

    // Writes the characters of s from at on, a block at a time, to out from written on, while
    // blocks of those characters come, the block and the two bytes after it lie before last,
    // and out has room for a whole block before room. Moves at and written past what it
    // wrote, to a character boundary, and returns how far the byte-by-byte way should go
    // from there before the blocks are tried again: past the first character they did not
    // take.
    std::size_t write(const unsigned char* s, std::size_t& at, std::size_t last, unsigned char* out,
                      std::size_t& written, std::size_t room) const;

private:
    const std::uint16_t* bytes_;
    alignas(16) std::uint8_t offset_[16] = {};
    alignas(16) std::uint8_t lookedUp_[16] = {};  // 0xFF for a row the page breaks up
    alignas(16) std::uint8_t presentLo_[16] = {}; // bit j: the page has the row's character j
    alignas(16) std::uint8_t presentHi_[16] = {}; // and j + 8
};

} // namespace kvaros::document
