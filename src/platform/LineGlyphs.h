#pragma once

#include "GlyphTable.h"

#include <QGlyphRun>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace kvaros::platform {

// The bytes of a UTF-8 line that can show in room pixels along it (every character that
// starts within room), and their length in pixels.
std::pair<std::size_t, double> visibleUtf8(const GlyphTable& glyphs, std::string_view text,
                                           std::int32_t room);

// A UTF-8 line as glyph runs, one per font the glyphs come from, each glyph placed by the
// advances the wrap measured, on a baseline at y = ascent.
QList<QGlyphRun> utf8GlyphRuns(const GlyphTable& glyphs, std::string_view text, double ascent);

} // namespace kvaros::platform
