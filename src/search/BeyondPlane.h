#pragma once

#include <Utf8Bytes.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kvaros::search {

// Characters beyond the Basic Multilingual Plane as the UTF-8 search compares them: each is
// itself, folded and composed as the Unicode library (ICU) says. The plane's own characters
// keep their tables; nothing here runs for a text or a term without such characters.

// Decodes the character at s[i] (i < end) and moves i past it, as document::decodeUtf8 does,
// but a well-formed character beyond the plane is given as itself.
inline char32_t decodeWhole(const unsigned char* s, std::size_t& i, std::size_t end) {
    const unsigned char b = s[i];
    if (b >= 0xF0 && b <= 0xF4 && end - i >= 4 && document::isContinuation(s[i + 1]) &&
        document::isContinuation(s[i + 2]) && document::isContinuation(s[i + 3])) {
        const char32_t c = (char32_t{b & 0x07u} << 18) | (char32_t{s[i + 1] & 0x3Fu} << 12) |
                           (char32_t{s[i + 2] & 0x3Fu} << 6) | (s[i + 3] & 0x3Fu);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            i += 4;
            return c;
        }
    }
    return document::decodeUtf8(s, i, end);
}

// The small letter of c's capital, for c beyond the plane (Deseret, Osage, Adlam and the
// other scripts there with case); c itself when it has no case or its fold is in the plane.
char32_t foldBeyond(char32_t c);

// Whether composing never joins c, beyond the plane, to the character before it and leaves
// c as it is (what afreshTable says for the plane).
bool startsAfreshBeyond(char32_t c);

// The first character of c's full canonical decomposition, c itself when it has none.
char32_t firstPartOf(char32_t c);

// Every character beyond the plane that has a canonical decomposition, with it, in order.
struct WideDecomposition {
    char32_t c;
    std::u32string parts;
};
const std::vector<WideDecomposition>& beyondDecompositions();

// The characters beyond the plane that fold to d (see foldBeyond), d among them when it is
// its own fold.
std::vector<char32_t> foldingTo(char32_t d);

} // namespace kvaros::search
