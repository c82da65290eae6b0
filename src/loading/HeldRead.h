#pragma once

#include "LineIndex.h"
#include "LoadTypes.h"
#include "TextBuffer.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kvaros::document {

// A part is read this much at a time: a chunk and what is written from it stay in a worker's
// own cache, where a whole part would go out to memory and be read back.
inline constexpr std::size_t kHeldReadChunkBytes = std::size_t{128} << 10;

// A text held a byte a character in the holding's table.
struct HeldBytes {
    TextBuffer text;
    // The text's own alphabet, when the holding's table lacks some of its characters.
    std::optional<Alphabet> alphabet;
    std::optional<LineIndex> lines; // for linesLayout
    WrapLayout linesLayout;
};

// Where the UTF-8 to hold is: the bytes [skip, size) of the open file fd, or of `bytes`
// when they are in memory already.
struct HeldSource {
    int fd = -1;
    const char* bytes = nullptr;
    std::uint64_t size = 0;
    std::uint64_t skip = 0;
};

// The one place a text is held a byte a character: the source's UTF-8 written straight into
// holding's table, in parts on the workers. Each reads its part a chunk at a time and writes
// its characters to a buffer of its own, which counts them; once every part before it is
// counted, it copies them to their place in the held text and wraps them there. A part whose
// place is not known yet waits while its worker writes the next. A part with characters the
// table lacks is only counted; once every part is in, those characters take the bytes whose
// characters the text does not use, and such parts are read and written again in that
// alphabet (and wrapped, with holding.advancesOf). Bytes read from a file are never kept.
// Nothing when they are not clean UTF-8, have too many characters beyond ASCII for the bytes
// above it, or the file ends before `size`; the caller then reads the text as it is.
std::optional<HeldBytes> holdInAlphabet(const HeldSource& source, const Holding& holding,
                                        const LoadOptions& options);

} // namespace kvaros::document
