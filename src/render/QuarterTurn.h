#pragma once

#include <QImage>

#include <cstdint>

namespace kvaros::render {

// Puts rows v0..v1 of an upright page onto the page shown at angle 90 (a quarter turn
// counter-clockwise), 180 or 270; the page has the upright page's size, swapped for the
// quarter turns. Pixels are moved, never resampled, so the turned page is exactly the upright
// one, glyph for glyph as crisp.
void turnRows(const QImage& upright, QImage& page, std::int32_t angle, int v0, int v1);

// Moves the page shown at angle as moving the upright page's rows up by `rows` would.
void shiftTurned(QImage& page, std::int32_t angle, int rows);

// Moves the rows of an image up by `rows` (down when negative); rows moved in from outside
// keep their old pixels, to be composed again.
void shiftRows(QImage& image, int rows);

} // namespace kvaros::render
