#pragma once

#include <optional>
#include <string_view>

namespace kvaros::document {

// How a file's bytes are read. The single-byte code pages keep the bytes as they are; UTF-8
// and UTF-16 texts are held as UTF-8.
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

// True when the store holds the text as UTF-8 (one to three bytes a character).
inline bool holdsUtf8(Encoding e) {
    return e == Encoding::Utf8 || e == Encoding::Utf16LE || e == Encoding::Utf16BE;
}

// The character set name a decoder knows the encoding by.
std::string_view encodingName(Encoding e);

} // namespace kvaros::document
