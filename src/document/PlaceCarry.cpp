#include "PlaceCarry.h"

#include "Utf8.h"
#include "Utf8InCodePage.h"

#include <algorithm>

namespace kvaros::document {

namespace {

// A UTF-8 file's text held in an alphabet, a byte a character.
bool heldFromUtf8(const HeldText& text) {
    return text.read == Encoding::Utf8 && text.form == TextForm::BytesInAlphabet;
}

// A text that holds the file's bytes as they are, or nearly (UTF-8 made clean).
bool holdsFileBytes(const HeldText& text) {
    return isUnicode(text.read) ? text.read == Encoding::Utf8 && text.form == TextForm::Utf8 : true;
}

// The same bytes read another way: the place stays on the same bytes of the file.
std::uint64_t carryOnTheBytes(std::uint64_t offset, const HeldText& from, const HeldText& to) {
    const std::uint64_t a = from.bytes.size();
    const std::uint64_t b = to.bytes.size();
    // A UTF-8 file's characters, a byte each in the code page, are the file's UTF-8
    // characters, counted in the other reading's bytes.
    if (heldFromUtf8(from) && holdsFileBytes(to)) {
        return advanceChars(to.bytes.data(), 0, b, offset);
    }
    if (holdsFileBytes(from) && heldFromUtf8(to)) {
        return Utf8InCodePage::countCharacters(from.bytes.data(), 0, std::min(offset, a));
    }
    if ((from.form == to.form && from.read == to.read) || a == 0 || a == b) {
        return offset;
    }
    // UTF-16 and a reading of its bytes as a code page or UTF-8 share no offsets: near.
    return static_cast<std::uint64_t>(static_cast<double>(offset) / static_cast<double>(a) *
                                      static_cast<double>(b));
}

} // namespace

std::uint64_t characterIndex(const HeldText& text, std::uint64_t offset) {
    const std::uint64_t end = std::min<std::uint64_t>(offset, text.bytes.size());
    return text.form == TextForm::Utf8 ? Utf8InCodePage::countCharacters(text.bytes.data(), 0, end)
                                       : end;
}

std::uint64_t offsetOfCharacter(const HeldText& text, std::uint64_t index) {
    const std::uint64_t size = text.bytes.size();
    return text.form == TextForm::Utf8 ? advanceChars(text.bytes.data(), 0, size, index)
                                       : std::min(index, size);
}

std::uint64_t carryPlace(std::uint64_t offset, const HeldText& from, const HeldText& to,
                         FileBytes bytes) {
    if (bytes == FileBytes::Same) {
        return carryOnTheBytes(offset, from, to);
    }
    return offsetOfCharacter(to, characterIndex(from, offset));
}

} // namespace kvaros::document
