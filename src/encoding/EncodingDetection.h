#pragma once

#include "Encoding.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace kvaros::document {

struct DetectedEncoding {
    Encoding encoding = Encoding::Windows1251;
    std::size_t bomLength = 0; // bytes of a byte order mark at the start
};

// The encoding of a whole text, found from a byte order mark or, without one, from a sample
// of it (its first 64 KiB and 16 KiB slices at a quarter, the half, three quarters and the
// end), so the cost does not
// grow with the text. Windows-1251 unless the detector names one of the Cyrillic code pages
// or UTF-8; UTF-8 only when the sample is well-formed UTF-8.
DetectedEncoding detectEncoding(const char* bytes, std::size_t size);
// The same for a text of `size` bytes that is not in memory: read(from, length, out) puts the
// bytes at from into out, and is asked only for the sample; false from it gives the default.
DetectedEncoding
detectEncoding(std::size_t size,
               const std::function<bool(std::size_t from, std::size_t length, char* out)>& read);

// The encoding a byte order mark at the start names, if any.
DetectedEncoding byteOrderMark(const char* bytes, std::size_t size);

// What the character set detector calls a sample (empty when it is not sure); exposed for
// the tests.
std::string_view detectorAnswer(const char* bytes, std::size_t size);

} // namespace kvaros::document
