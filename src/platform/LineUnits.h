#pragma once

#include <AdvanceTable.h>
#include <Encoding.h>

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

namespace kvaros::platform {

// A display line's bytes, held in encoding, as the toolkit's text: its UTF-16 units appended
// to text and each unit's advance in the page's font (in document::kUnitsPerPixel per pixel)
// to unitAdvances, the second unit of a pair adding none.
void appendLineUnits(std::string_view bytes, document::Encoding encoding,
                     const document::AdvanceTable& advances, QString& text,
                     std::vector<std::uint32_t>& unitAdvances);

} // namespace kvaros::platform
