#pragma once

#include <bitset>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvaros::search {

// Canonical equivalence, from the Unicode library the toolkit loads anyway (ICU): a core
// without the toolkit may still ask it, and its data is the one the page draws by.

// text in its canonically composed form (NFC).
std::u16string composed(std::u16string_view text);

// Whether composing never joins c to the character before it and leaves c as it is: a
// character after which, and before which, a text composes piece by piece.
bool startsAfresh(char16_t c);
// The same for every character of the plane, for a scan that asks often.
const std::bitset<0x10000>& afreshTable();

// c's full canonical decomposition; c itself when it has none.
std::u16string decomposed(char16_t c);

// The spellings of term (composed first) in the characters has() takes, each canonically
// equivalent to it: a text kept a byte a character is searched for each, as it is never
// composed itself. A character with no other spelling there is kept. At most `most`.
std::vector<std::u16string> spellingsIn(std::u16string_view term,
                                        const std::function<bool(char16_t)>& has,
                                        std::size_t most = 16);

// Every character of the plane that has a canonical decomposition, with it, in order.
struct Decomposition {
    char16_t c;
    std::u16string parts;
};
const std::vector<Decomposition>& planeDecompositions();

} // namespace kvaros::search
