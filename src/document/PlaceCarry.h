#pragma once

#include "Encoding.h"
#include "TextStore.h"

#include <cstdint>
#include <string_view>

namespace kvaros::document {

// A text as a store holds it: its bytes, in `form`, and the encoding its file was read in.
struct HeldText {
    std::string_view bytes;
    TextForm form = TextForm::BytesInAlphabet;
    Encoding read = Encoding::Windows1251;
};

// Whether the file read again still has the bytes the shown text was read from.
enum class FileBytes { Same, Changed };

// How many characters of the text come before the byte offset (all of them past the end).
std::uint64_t characterIndex(const HeldText& text, std::uint64_t offset);
// Where character `index` of the text starts; the text's size when it has fewer.
std::uint64_t offsetOfCharacter(const HeldText& text, std::uint64_t index);

// The reader's place, a byte offset into `from`, as an offset into `to`, the same file read
// again. Bytes that changed (the file converted to another encoding, or edited) keep the
// place at the same character, each text counted in its own characters. The same bytes read
// another way keep it on the same bytes of the file: exactly between readings that keep byte
// offsets or count the same UTF-8 characters, in proportion to the texts' sizes for UTF-16.
std::uint64_t carryPlace(std::uint64_t offset, const HeldText& from, const HeldText& to,
                         FileBytes bytes);

} // namespace kvaros::document
