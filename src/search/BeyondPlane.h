#pragma once

#include <Utf8Bytes.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kvaros::search {

// Characters beyond the Basic Multilingual Plane as the UTF-8 search compares them: each is
// itself, folded and composed as the Unicode library (ICU) says. The plane's own characters
// keep their tables; a term of the plane asks only which characters beyond it decompose into
// its letters.

// The character beyond the plane whose lead byte is at s[i], as decodeWhole gives it.
char32_t decodeFourBytes(const unsigned char* s, std::size_t& i, std::size_t end);

// Decodes the character at s[i] (i < end) and moves i past it, as document::decodeUtf8 does,
// but a well-formed character beyond the plane is given as itself. The plane's characters
// take decodeUtf8's own inline path.
inline char32_t decodeWhole(const unsigned char* s, std::size_t& i, std::size_t end) {
    if (s[i] < 0xF0) {
        return document::decodeUtf8(s, i, end);
    }
    return decodeFourBytes(s, i, end);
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
