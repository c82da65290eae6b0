#pragma once

#include "Encoding.h"
#include "TextBuffer.h"
#include "Utf8.h"

#include <memory>
#include <optional>

namespace kvaros::document {

// A file's bytes made ready for the store: single-byte code pages as they are, UTF-8 made
// clean, UTF-16 turned into UTF-8; a byte order mark of the encoding read is dropped.
struct DecodedText {
    TextBuffer text;
    Encoding encoding = Encoding::Windows1251;
    // The characters beyond ASCII the text holds (UTF-8 only).
    std::shared_ptr<const CharacterSet> characters;
};

// Reads raw in the chosen encoding, or in the one detected when there is no choice. UTF-16
// chosen without a byte order mark takes the byte order the text itself suggests.
DecodedText decodeText(TextBuffer raw, std::optional<Encoding> choice, unsigned threads = 0);

} // namespace kvaros::document
