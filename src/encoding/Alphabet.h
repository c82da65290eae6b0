#pragma once

#include "Utf8.h"

#include <array>
#include <memory>
#include <optional>

namespace kvaros::document {

// The characters of a text held a byte a character: byte b stands for characters[b]. A code
// page's table is one; a UTF-8 or UTF-16 text of few enough characters gets one of its own.
using Alphabet = std::array<char16_t, 256>;
using SharedAlphabet = std::shared_ptr<const Alphabet>;

// The alphabet of a text whose characters beyond ASCII are `characters`, made from base:
// each character base lacks takes a byte whose base character the text does not use, so
// that every character the two share keeps its byte. Bytes above ASCII are taken first;
// when asciiUsed is given (bit c for each ASCII character c the text has) the printable
// ASCII bytes the text does not use follow. Bytes 0 to 32 (line ends, tabs, the space) always
// stand for themselves. Nothing when the text has more characters than there are bytes.
std::optional<Alphabet> alphabetFor(const Alphabet& base, const CharacterSet& characters,
                                    const std::array<bool, 128>* asciiUsed = nullptr);

// How many characters beyond ASCII the set holds.
std::size_t characterCount(const CharacterSet& characters);

// Which ASCII characters text[0, size) has.
std::array<bool, 128> asciiOf(const char* text, std::size_t size);

} // namespace kvaros::document
