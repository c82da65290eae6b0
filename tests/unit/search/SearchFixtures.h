#pragma once

#include <CaseFold.h>
#include <TextStore.h>

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <string_view>
#include <vector>

namespace kvaros::search::testing {

// Windows-1251 upper-casing written out for the tests from known code points; the program
// builds its table from the toolkit instead.
inline CaseFold cp1251Fold() {
    CaseFold fold = CaseFold::identity();
    for (unsigned c = 'a'; c <= 'z'; ++c) {
        fold.upper[c] = static_cast<unsigned char>(c - 32);
    }
    for (unsigned c = 0xE0; c <= 0xFF; ++c) { // а..я -> А..Я
        fold.upper[c] = static_cast<unsigned char>(c - 32);
    }
    fold.upper[0xB8] = 0xA8; // ё -> Ё
    fold.upper[0x9A] = 0x8A; // љ -> Љ
    fold.upper[0x9C] = 0x8C; // њ -> Њ
    fold.upper[0x9E] = 0x8E; // ћ -> Ћ
    fold.upper[0x9F] = 0x8F; // џ -> Џ
    fold.upper[0x90] = 0x80; // ђ -> Ђ
    fold.upper[0x83] = 0x81; // ѓ -> Ѓ
    fold.upper[0xA2] = 0xA1; // ў -> Ў
    fold.upper[0xB3] = 0xB2; // і -> І
    fold.upper[0xB4] = 0xA5; // ґ -> Ґ
    fold.upper[0xBA] = 0xAA; // є -> Є
    fold.upper[0xBF] = 0xAF; // ї -> Ї
    fold.upper[0xBC] = 0xA3; // ј -> Ј
    fold.upper[0xBE] = 0xBD; // ѕ -> Ѕ
    return fold;
}

inline document::AdvanceTable uniformAdvances(std::uint32_t units) {
    document::AdvanceTable table;
    table.units.fill(units);
    return table;
}

// A store over text; advances of 0 leave every source line unwrapped.
inline document::TextStore makeStore(std::string_view text, std::uint32_t advance = 0,
                                     std::uint64_t widthUnits = 0) {
    document::TextStore store;
    store.setText(document::TextBuffer::fromBytes(text.data(), text.size()));
    store.setLayout(uniformAdvances(advance), widthUnits);
    store.wrap();
    return store;
}

// The fold from the C library's own Unicode case mapping: the window builds its fold from the
// toolkit's, and both must treat the scripts alike.
inline const std::vector<char16_t>& libraryFold() {
    static const std::vector<char16_t> fold = [] {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        std::vector<char16_t> f(0x10000);
        for (std::size_t c = 0; c < f.size(); ++c) {
            const auto w = static_cast<wint_t>(c);
            const wint_t folded =
                (c >= 0xD800 && c <= 0xDFFF) ? w : std::towlower(std::towupper(w));
            f[c] = folded < 0x10000 ? static_cast<char16_t>(folded) : static_cast<char16_t>(c);
        }
        return f;
    }();
    return fold;
}

} // namespace kvaros::search::testing
