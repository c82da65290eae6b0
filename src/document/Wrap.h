#pragma once

#include "AdvanceTable.h"
#include "LineIndex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kvaros::document {

// The most display lines a wrap may give: the window counts lines in 32 bits.
inline constexpr std::int64_t kMaxDisplayLines = 2147483647;

// How a text is cut for the workers. The defaults suit the viewer; tests and the fuzzer use
// tiny pieces so that a few bytes already take the parallel path.
struct WrapChunking {
    // Below this a text is wrapped on the calling thread: starting workers would cost more.
    std::size_t parallelMinBytes = std::size_t{1} << 20;
    std::size_t minChunkBytes = std::size_t{256} << 10;
    std::size_t chunksPerThread = 8;
};

// Breaks every source line of text into display lines no wider than widthUnits and returns
// their starts. Chunks of source lines are wrapped on up to `threads` workers (0: one per
// core); the result does not depend on the thread count. Throws std::length_error when the
// text would have more than maxLines display lines.
LineIndex wrapText(const char* text, std::size_t size, const AdvanceTable& advances,
                   std::uint64_t widthUnits, unsigned threads,
                   std::int64_t maxLines = kMaxDisplayLines, const WrapChunking& chunking = {});

// The same for UTF-8 text: every character measured by advances.wide (or, without it, by
// the byte table for the characters below 256).
LineIndex wrapUtf8Text(const char* text, std::size_t size, const AdvanceTable& advances,
                       std::uint64_t widthUnits, unsigned threads,
                       std::int64_t maxLines = kMaxDisplayLines, const WrapChunking& chunking = {});

// Puts back the lines of an index after LineIndex::discard(), for a re-wrap that gave them up
// and failed: the index made by wrapText (wrapUtf8Text when utf8) of this text at this layout.
// Everything that takes memory is done when it is made, before the discard, so that putting
// the lines back asks for none but the workers'.
class LineRefill {
public:
    LineRefill(const LineIndex& index, const char* text, std::size_t size,
               const AdvanceTable& advances, std::uint64_t widthUnits, unsigned threads, bool utf8);
    // True when every line came back as it was.
    bool operator()(LineIndex& index) const noexcept;

private:
    std::vector<std::size_t> starts_;
    std::function<bool(LineIndex&, const std::vector<std::size_t>&)> run_;
};

// Wraps the source lines of text[from, to) into out: `from` is where a source line starts and
// `to` is just past a line end, or the end of the text. Nothing past `to` is read, so a text
// still being read can be wrapped piece by piece; the pieces' starts, joined in order, are
// the ones wrapText gives.
void wrapSourceLines(const char* text, std::size_t from, std::size_t to,
                     const AdvanceTable& advances, std::uint64_t widthUnits,
                     LineIndex::Builder& out);

// Adds the empty display line that follows a final line end, or the one line of an empty
// text: the last step of a wrap made with wrapSourceLines.
void addFinalLine(const char* text, std::size_t size, LineIndex::Builder& out);

} // namespace kvaros::document
