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

// A file's bytes made ready for the store: single-byte code pages as they are, UTF-8 made
// clean, UTF-16 turned into UTF-8; a byte order mark of the encoding read is dropped.
struct DecodedText {
    TextBuffer text;
    // What the text is held in.
    Encoding encoding = Encoding::Windows1251;
    // The characters beyond ASCII the text holds (UTF-8 only).
    std::shared_ptr<const CharacterSet> characters;
    // The encoding the file was read in, when the text is held in another: a UTF-8 or UTF-16
    // text held in a code page.
    std::optional<Encoding> readAs;
    // Display lines made for linesLayout: as the text was held in a code page, or as it was
    // read.
    std::optional<LineIndex> lines;
    WrapLayout linesLayout;
};

// Reads raw in the chosen encoding, or in the one detected when there is no choice. UTF-16
// chosen without a byte order mark takes the byte order the text itself suggests. A UTF-8 or
// UTF-16 text is held in `holding`'s code page when it has every character of it.
DecodedText decodeText(TextBuffer raw, std::optional<Encoding> choice, unsigned threads = 0,
                       const CodePageHolding* holding = nullptr);

// The text of a load made with holding as its holdUtf8, decided in one pass: the encoding
// (the load's when it held the text, else chosen or detected), whether to hold it (a UTF-8 or
// UTF-16 text the load did not hold nor try to), the text (as read, as held, or as clean
// UTF-8), and the lines it comes with (those made as it was held, else those the load made
// as it read, for linesLayout). The load's lines move into the result.
DecodedText decodeLoaded(LoadResult& loaded, std::optional<Encoding> choice, unsigned threads,
                         const CodePageHolding* holding);
DecodedText decodeLoaded(LoadResult& loaded, std::optional<Encoding> choice, unsigned threads,
                         const CodePageHolding& holding);

// What a load wraps a text for while it reads it, judged from the text's first bytes: the
// layout of the single-byte code page chosen or detected there. None for UTF-8 and UTF-16,
// which are made clean UTF-8 after the read and wrapped then. The store takes the lines only
// when decodeText, which looks at the whole text, finds the same code page.
std::optional<WrapLayout> layoutForHead(std::string_view head, std::optional<Encoding> choice,
                                        const std::vector<WrapLayout>& codePageLayouts);

} // namespace kvaros::document
