#pragma once

#include <Alphabet.h>
#include <Encoding.h>
#include <TextStore.h>

#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kvaros::platform {

// A single-byte code page's bytes decoded once into a table, so that drawing a line never
// runs a decoder. Bytes the code page leaves undefined decode to U+FFFD. For UTF-8 and UTF-16
// the table is that of Windows-1251, which their alphabets start from.
const std::array<char16_t, 256>& toUnicodeTable(document::Encoding encoding);

// Upper-casing per byte from the toolkit's Unicode case mapping; a byte whose capital has no
// place in the code page stays as it is.
const std::array<unsigned char, 256>& upperTable(document::Encoding encoding);

// The bytes of text as the store holds it in that encoding (UTF-8 for UTF-8 and UTF-16), or
// nothing when a character has no place in a single-byte code page.
std::optional<std::string> encodeText(const QString& text, document::Encoding encoding);

QString decodeText(std::string_view bytes, document::Encoding encoding);

// The characters a store's bytes stand for: its own alphabet, or its code page's table.
const document::Alphabet& alphabetOf(const document::TextStore& store);
// The same three for a store, keyed by its alphabet, or UTF-8 for a store held so.
std::array<unsigned char, 256> upperTable(const document::TextStore& store);
std::optional<std::string> encodeText(const QString& text, const document::TextStore& store);
QString decodeText(std::string_view bytes, const document::TextStore& store);

// The case fold for a search in UTF-8: for each character of the plane, the small letter of
// its capital, so that ё, Ё, ς, σ and Σ each meet their kin.
const std::vector<char16_t>& planeCaseFold();

// Windows-1251, the default.
const std::array<char16_t, 256>& cp1251ToUnicode();
const std::array<unsigned char, 256>& cp1251UpperTable();
std::optional<std::string> encodeCp1251(const QString& text);
QString decodeCp1251(std::string_view bytes);

} // namespace kvaros::platform
