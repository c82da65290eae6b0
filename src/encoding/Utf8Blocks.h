#pragma once

#include <cstddef>
#include <cstdint>

namespace kvaros::document {

// The SIMD part of holding UTF-8 in a code page or an alphabet: 32 bytes at a time, blocks of
// ASCII, of every two-byte character (leads C2 to DF) and of three-byte ones of the lead E2
// (dashes, quotation marks, …, №). Those of the leads D0 and D1 (Cyrillic) and C2 (Latin-1
// signs: «», no-break space, §, °...) and of E2 80 fall in sixteen rows of sixteen, row
// 4 * lead + (last byte >> 4 & 3). A row whose characters the page holds in step (byte =
// offset + low four bits) is written by adding its offset; the four rows out of step with the
// most characters (in Windows-1251 those of Ё, ё and the dashes) from tables of their own; the
// characters of any other row or lead from the page's table of every character after the
// block is written. A character the page lacks fails the text.
class Utf8Blocks {
public:
    // What a page has for a character it lacks.
    static constexpr std::uint16_t kAbsent = 0xFFFF;

    // bytes: the page's byte of each character of the plane, kAbsent where it has none.
    explicit Utf8Blocks(const std::uint16_t* bytes);

    // Whether this processor has the instructions the blocks need (AVX2).
    static bool available();

    // Writes the characters of s from at on, a block at a time, to out from written on, while
    // blocks of those characters come, the block and the two bytes after it lie before last,
    // and out has room for a whole block before room. Moves at and written past what it
    // wrote, to a character boundary, and returns how far the byte-by-byte way should go
    // from there before the blocks are tried again: past the first character they did not
    // take. kRefused when the blocks it wrote have a character the page has not: the text
    // cannot be held, and at and written are then of no use.
    static constexpr std::size_t kRefused = static_cast<std::size_t>(-1);
    std::size_t write(const unsigned char* s, std::size_t& at, std::size_t last, unsigned char* out,
                      std::size_t& written, std::size_t room) const;

private:
    // Writes the characters of the lanes `rare` of block from the page's table to out, the
    // block's first written byte; false when the page lacks one of them.
    bool lookUp(const unsigned char* block, std::uint32_t rare, std::uint32_t threeByte,
                std::uint32_t keep, unsigned char* out) const;

    // Constant bytes, 32 of each, read where they are used: the loop needs more of them than
    // there are registers, and a load folded into an instruction costs nothing.
    enum Splat : std::uint8_t {
        kD0,
        kNotLast,
        kC2,
        kE2,
        k80,
        kAboveContinuation, // signed: -64, above every 10xxxxxx
        kThree,
        kFour,
        kTwelve,
        kNibble,
        kToLead2,    // -0x42: the two-byte leads to 80..9D
        kBelowLead2, // -98 signed, above them
        kBitOf,      // 1 << (j % 8) at j
        kSplats
    };
    alignas(32) std::uint8_t splat_[kSplats][32] = {};

    static constexpr std::size_t kTables = 4;
    const std::uint16_t* bytes_;
    // Each table twice over, for both halves of a 32-byte register.
    alignas(32) std::uint8_t offset_[32] = {};
    // The rows out of step with the most characters are written from tables of their own:
    // 0x80 | the table's number for such a row.
    alignas(32) std::uint8_t tableOf_[32] = {};
    alignas(32) std::uint8_t table_[kTables][32] = {};
    // 0xFF for a row out of step without a table.
    alignas(32) std::uint8_t lookedUp_[32] = {};
    // Bit j: the page has the row's character j; presentHi_ for j + 8.
    alignas(32) std::uint8_t presentLo_[32] = {};
    alignas(32) std::uint8_t presentHi_[32] = {};
};

} // namespace kvaros::document
