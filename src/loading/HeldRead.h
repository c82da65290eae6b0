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

struct HeldText {
    TextBuffer text;
    std::optional<LineIndex> lines; // for holding.layout, when it has one
};

// Reads the bytes [skip, size) of the open file fd as UTF-8 straight into holding's code page,
// in parts on the workers: each reads its part a chunk at a time and writes its characters to
// a buffer of its own, which counts them; once every part before it is counted, it copies
// them to their place in the held text and wraps them there. A part whose place is not known
// yet waits while its worker writes the next. The bytes as read are never kept. Nothing when
// they are not clean UTF-8 of the page's characters or the file ends before `size`; the
// caller then reads the file as it is.
std::optional<HeldText> readHeldInCodePage(int fd, std::uint64_t size, std::uint64_t skip,
                                           const CodePageHolding& holding,
                                           const LoadOptions& options);

} // namespace kvaros::document
