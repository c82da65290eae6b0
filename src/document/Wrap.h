#pragma once

#include "AdvanceTable.h"
#include "LineIndex.h"

#include <cstddef>
#include <cstdint>

namespace kvaros::document {

// The most display lines a wrap may give: the window counts lines in 32 bits.
inline constexpr std::int64_t kMaxDisplayLines = 2147483647;

// Breaks every source line of text into display lines no wider than widthUnits and returns
// their starts. Chunks of source lines are wrapped on up to `threads` workers (0: one per
// core); the result does not depend on the thread count. Throws std::length_error when the
// text would have more than maxLines display lines.
LineIndex wrapText(const char* text, std::size_t size, const AdvanceTable& advances,
                   std::uint64_t widthUnits, unsigned threads,
                   std::int64_t maxLines = kMaxDisplayLines);

// The same for UTF-8 text: every character measured by advances.wide (or, without it, by
// the byte table for the characters below 256).
LineIndex wrapUtf8Text(const char* text, std::size_t size, const AdvanceTable& advances,
                       std::uint64_t widthUnits, unsigned threads,
                       std::int64_t maxLines = kMaxDisplayLines);

} // namespace kvaros::document
