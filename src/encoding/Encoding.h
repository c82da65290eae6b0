#pragma once

#include <optional>
#include <string_view>

namespace kvaros::document {

// How a file's bytes are read. The single-byte code pages keep the bytes as they are; a UTF-8
// or UTF-16 text is held a byte a character in an alphabet of its own when it has at most 256
// different characters, and as UTF-8 otherwise.
enum class Encoding {
    Windows1251,
    Koi8R,
    Ibm866,
    Iso88595,
    MacCyrillic,
    Utf8,
    Utf16LE,
    Utf16BE,
};

// UTF-8 or UTF-16: any character of the plane, where a code page has 256.
inline bool isUnicode(Encoding e) {
    return e == Encoding::Utf8 || e == Encoding::Utf16LE || e == Encoding::Utf16BE;
}

// The character set name a decoder knows the encoding by.
std::string_view encodingName(Encoding e);

} // namespace kvaros::document
