#pragma once

#include <AdvanceTable.h>
#include <Alphabet.h>
#include <Encoding.h>

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

namespace kvaros::platform {

// A display line's bytes, a byte a character in alphabet or UTF-8 where it is null, as the
// toolkit's text: its UTF-16 units appended
// to text and each unit's advance in the page's font (in document::kUnitsPerPixel per pixel)
// to unitAdvances, the second unit of a pair adding none.
void appendLineUnits(std::string_view bytes, const document::Alphabet* alphabet,
                     const document::AdvanceTable& advances, QString& text,
                     std::vector<std::uint32_t>& unitAdvances);

} // namespace kvaros::platform
