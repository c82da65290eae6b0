#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string>

namespace kvaros::platform {

// Windows-1251: the text's bytes decoded once into a table, so that drawing a line never
// runs a decoder. Bytes the code page leaves undefined decode to U+FFFD.
const std::array<char16_t, 256>& cp1251ToUnicode();

// Upper-casing per byte from the toolkit's Unicode case mapping; a byte whose capital has no
// place in the code page stays as it is.
const std::array<unsigned char, 256>& cp1251UpperTable();

// The bytes of text in Windows-1251, or nothing when a character has no place in it.
std::optional<std::string> encodeCp1251(const QString& text);

} // namespace kvaros::platform
