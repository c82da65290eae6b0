#pragma once

#include "AdvanceTable.h"
#include "LineIndex.h"
#include "WrapSettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kvaros::document {

// Breaks every source line of text into display lines no wider than widthUnits and returns
// their starts. Chunks of source lines are wrapped on up to `threads` workers (0: one per
// core); the result does not depend on the thread count. Throws std::length_error when the
// text would have more than maxLines display lines. With room (from LineIndex::lendRoom) the
// lines are written over it, what is not needed given back to the system; should the wrap
// throw, room holds every entry it had, in order, each at least as large.
LineIndex wrapText(const char* text, std::size_t size, const AdvanceTable& advances,
                   std::uint64_t widthUnits, unsigned threads,
                   std::int64_t maxLines = kMaxDisplayLines, const WrapChunking& chunking = {},
                   std::vector<MappedOffsets>* room = nullptr);

// The same for UTF-8 text: every character measured by advances.wide (or, without it, by
// the byte table for the characters below 256).
LineIndex wrapUtf8Text(const char* text, std::size_t size, const AdvanceTable& advances,
                       std::uint64_t widthUnits, unsigned threads,
                       std::int64_t maxLines = kMaxDisplayLines, const WrapChunking& chunking = {},
                       std::vector<MappedOffsets>* room = nullptr);

// Puts back the lines of an index after LineIndex::takeBackRoom() or discard(), for a re-wrap that
// gave them up and failed: the index made by wrapText (wrapUtf8Text when utf8) of this text at this
// layout. Everything that takes memory is done when it is made, before the discard, so that putting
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

} // namespace kvaros::document
