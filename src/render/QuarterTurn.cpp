/*
 * Moves 32-bit pixels to turn a page by a quarter or half turn, and to slide a page that is
 * already turned. turnRows() clips the row range, then takes either the quarter-turn path, which
 * walks the image in tiles through Planes, or the half-turn path, which reverses row by row. With
 * SSE2, pixels go four at a time and scalar loops finish the remainder with the same result. The
 * casts rely on four bytes per pixel, and the target page must already have its turned size.
 */
#include "QuarterTurn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvaros::render {

namespace {

// Blocks of rows and columns turned together; measured best at this size on a 1920 x 1080
// page (smaller blocks make more scattered passes over the target rows).
constexpr int kBlock = 256;

// Raw views of both images for one quarter turn. Strides count pixels, not bytes, and may exceed
// the width. It owns nothing, so both images must keep their buffers while it is in use.
struct Planes {
    const std::uint32_t* src;
    std::uint32_t* dst;
    std::size_t srcStride;
    std::size_t dstStride;
    int w; // upright width
    int h; // upright height
    bool left;

    // With w = 3 and h = 2, upright (0, 0) goes to row 2, column 0 turned left, and to row 0,
    // column 1 turned right.
    std::uint32_t& target(int u, int v) const {
        // Upright (u, v) lands at (v, w - 1 - u) turned left and at (h - 1 - v, u) turned right.
        return left ? dst[static_cast<std::size_t>(w - 1 - u) * dstStride +
                          static_cast<std::size_t>(v)]
                    : dst[static_cast<std::size_t>(u) * dstStride +
                          static_cast<std::size_t>(h - 1 - v)];
    }
    std::uint32_t source(int u, int v) const {
        return src[static_cast<std::size_t>(v) * srcStride + static_cast<std::size_t>(u)];
    }

    void scalar(int u0, int u1, int v0, int v1) const {
        for (int v = v0; v < v1; ++v) {
            for (int u = u0; u < u1; ++u) {
                target(u, v) = source(u, v);
            }
        }
    }

#if defined(__SSE2__)
    // Four upright rows of four pixels become four target rows: a 4 x 4 transpose, with the
    // lanes reversed for a right turn.
    void four(int u, int v) const {
        // Unaligned loads, as u and the stride need not fall on a 16-byte boundary.
        const auto row = [this, u](int r) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                src + static_cast<std::size_t>(r) * srcStride + static_cast<std::size_t>(u)));
        };
        const __m128i r0 = row(v), r1 = row(v + 1), r2 = row(v + 2), r3 = row(v + 3);
        const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
        const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
        // c[i] holds upright column u + i with row v in the lowest lane: c[0] is the first pixel
        // of r0, r1, r2 and r3 in that order.
        const __m128i c[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                              _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
        for (int i = 0; i < 4; ++i) {
            if (left) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&target(u + i, v)), c[i]);
            } else {
                // Turned right, a larger v means a smaller column, so row v + 3 gives the leftmost
                // of the four targets. The store starts there, and 0x1B reverses the lanes to
                // match.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&target(u + i, v + 3)),
                                 _mm_shuffle_epi32(c[i], 0x1B));
            }
        }
    }
#endif

    void block(int u0, int u1, int v0, int v1) const {
#if defined(__SSE2__)
        // Whole 4 x 4 tiles go first, then two strips that do not overlap. A block 10 wide and 7
        // high from (0, 0) has uEnd = 8 and vEnd = 4: one strip takes columns 8 and 9 over all 7
        // rows, the other columns 0 to 7 of rows 4 to 6.
        const int uEnd = u0 + (u1 - u0) / 4 * 4;
        const int vEnd = v0 + (v1 - v0) / 4 * 4;
        for (int v = v0; v < vEnd; v += 4) {
            for (int u = u0; u < uEnd; u += 4) {
                four(u, v);
            }
        }
        scalar(uEnd, u1, v0, v1);
        scalar(u0, uEnd, vEnd, v1);
#else
        scalar(u0, u1, v0, v1);
#endif
    }
};

void quarterTurnRows(const QImage& upright, QImage& page, bool left, int v0, int v1) {
    const Planes planes{reinterpret_cast<const std::uint32_t*>(upright.constBits()),
                        reinterpret_cast<std::uint32_t*>(page.bits()),
                        static_cast<std::size_t>(upright.bytesPerLine() / 4),
                        static_cast<std::size_t>(page.bytesPerLine() / 4),
                        upright.width(),
                        upright.height(),
                        left};
    const int w = upright.width();
    for (int b0 = v0; b0 < v1; b0 += kBlock) {
        for (int u0 = 0; u0 < w; u0 += kBlock) {
            // Tiles at the right and bottom edges are cut short at w and v1.
            planes.block(u0, std::min(u0 + kBlock, w), b0, std::min(b0 + kBlock, v1));
        }
    }
}

// Half a turn: upright row v, reversed, is page row h - 1 - v.
void halfTurnRows(const QImage& upright, QImage& page, int v0, int v1) {
    const int w = upright.width();
    const int h = upright.height();
    for (int v = v0; v < v1; ++v) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(upright.constScanLine(v));
        auto* dst = reinterpret_cast<std::uint32_t*>(page.scanLine(h - 1 - v));
        int u = 0;
#if defined(__SSE2__)
        for (; u + 4 <= w; u += 4) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + u));
            // With w = 10, pixels 0 to 3 land in columns 9 down to 6 and pixels 4 to 7 in 5 down
            // to 2; the last two are left to the scalar loop.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (w - 4 - u)),
                             _mm_shuffle_epi32(pixels, 0x1B));
        }
#endif
        for (; u < w; ++u) {
            dst[w - 1 - u] = src[u];
        }
    }
}

// Moves every row's pixels left by `columns` (right when negative).
void shiftColumns(QImage& image, int columns) {
    const int w = image.width();
    const int count = w - std::abs(columns);
    // A shift by the full width or more leaves no pixel to keep, so the image stays untouched.
    if (count <= 0 || columns == 0) {
        return;
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        if (columns > 0) {
            std::memmove(row, row + columns, static_cast<std::size_t>(count) * 4);
        } else {
            // columns is negative here, so the target lies to the right of row. Source and target
            // can overlap, which memmove allows.
            std::memmove(row - columns, row, static_cast<std::size_t>(count) * 4);
        }
    }
}

} // namespace

void turnRows(const QImage& upright, QImage& page, std::int32_t angle, int v0, int v1) {
    v0 = std::max(v0, 0);
    v1 = std::min(v1, upright.height());
    if (v0 >= v1) {
        return;
    }
    switch (angle) {
    case 90:
        quarterTurnRows(upright, page, true, v0, v1);
        break;
    case 270:
        quarterTurnRows(upright, page, false, v0, v1);
        break;
    case 180:
        halfTurnRows(upright, page, v0, v1);
        break;
    // Angle 0, like any other value, writes nothing to the page.
    default:
        break;
    }
}

// Turned left, upright rows are page columns in the same order, so moving up becomes moving left;
// turned right the columns run backwards, and at half a turn the rows do, so the sign flips.
void shiftTurned(QImage& page, std::int32_t angle, int rows) {
    switch (angle) {
    case 90:
        shiftColumns(page, rows);
        break;
    case 270:
        shiftColumns(page, -rows);
        break;
    case 180:
        shiftRows(page, -rows);
        break;
    default:
        shiftRows(page, rows);
        break;
    }
}

void shiftRows(QImage& image, int rows) {
    // The stride includes any padding, so the rows move as one block.
    const auto stride = static_cast<std::size_t>(image.bytesPerLine());
    const int count = image.height() - std::abs(rows);
    if (count <= 0 || rows == 0) {
        return;
    }
    uchar* bits = image.bits();
    if (rows > 0) {
        std::memmove(bits, bits + static_cast<std::size_t>(rows) * stride,
                     static_cast<std::size_t>(count) * stride);
    } else {
        std::memmove(bits + static_cast<std::size_t>(-rows) * stride, bits,
                     static_cast<std::size_t>(count) * stride);
    }
}

} // namespace kvaros::render
