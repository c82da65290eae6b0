#pragma once

#include "Encoding.h"
#include "LineIndex.h"
#include "LoadTypes.h"
#include "TextBuffer.h"
#include "Utf8.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kvaros::document {

// A file's bytes made ready for the store: single-byte code pages as they are; UTF-8 and
// UTF-16 held a byte a character in an alphabet of their own, or else as clean UTF-8; a byte
// order mark of the encoding read is dropped.
struct DecodedText {
    TextBuffer text;
    // The encoding the file was read in.
    Encoding encoding = Encoding::Windows1251;
    // The characters beyond ASCII the text holds (UTF-8 only).
    std::shared_ptr<const CharacterSet> characters;
    // The alphabet a UTF-8 or UTF-16 text is held in, a byte a character; null for a code page
    // and for a text held as UTF-8.
    SharedAlphabet alphabet;
    // Display lines made for linesLayout: as the text was held, or as it was read.
    std::optional<LineIndex> lines;
    WrapLayout linesLayout;
};

// Reads raw in the chosen encoding, or in the one detected when there is no choice. UTF-16
// chosen without a byte order mark takes the byte order the text itself suggests. A UTF-8 or
// UTF-16 text of at most 256 different characters is held in an alphabet that starts from
// `holding`'s table.
DecodedText decodeText(TextBuffer raw, std::optional<Encoding> choice, unsigned threads = 0,
                       const Holding* holding = nullptr);

// The text of a load made with holding as its holdUtf8, decided in one pass: the encoding
// (the load's when it held the text, else chosen or detected), whether to hold it (a UTF-8 or
// UTF-16 text the load did not hold: in the holding's table unless the load found that it
// lacks a character, else in the text's own alphabet), the text (as read, as held, or as
// clean UTF-8), and the lines it comes with (those made as it was held, else those the load made
// as it read, for linesLayout). The load's lines move into the result.
DecodedText decodeLoaded(LoadResult& loaded, std::optional<Encoding> choice, unsigned threads,
                         const Holding* holding);
DecodedText decodeLoaded(LoadResult& loaded, std::optional<Encoding> choice, unsigned threads,
                         const Holding& holding);

// What a load wraps a text for while it reads it, judged from the text's first bytes: the
// layout of the single-byte code page chosen or detected there. None for UTF-8 and UTF-16,
// which are made clean UTF-8 after the read and wrapped then. The store takes the lines only
// when decodeText, which looks at the whole text, finds the same code page.
std::optional<WrapLayout> layoutForHead(std::string_view head, std::optional<Encoding> choice,
                                        const std::vector<WrapLayout>& codePageLayouts);

} // namespace kvaros::document
