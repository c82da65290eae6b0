#include "PageRenderer.h"

#include <Shaping.h>
#include <Utf8.h>

#include <CodePage.h>
#include <Parallel.h>
#include <QuarterTurn.h>
#include <ShapedLine.h>

#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvaros::render {

namespace {

constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;

// Bands are as many page rows as fit in about this many bytes, so that a band stays in the
// cache from being cleared to its last glyph.
constexpr std::size_t kBandBytes = std::size_t{128} * 1024;
// Workers that compose bands side by side; a page is a few milliseconds of work, and more
// threads than this cost more to start than they save.
constexpr unsigned kWorkers = 4;
// Workers that lay out a page's shaped lines: a line takes tens of microseconds.
constexpr unsigned kShapingWorkers = 8;

// d + (c - d) * a / 255 on each colour channel of an opaque pixel.
inline std::uint32_t blend(std::uint32_t d, std::uint32_t c, std::uint32_t a) {
    const std::uint32_t w = a + (a >> 7); // 0..256
    const std::uint32_t rb = ((d & 0xFF00FF) * (256 - w) + (c & 0xFF00FF) * w) >> 8;
    const std::uint32_t g = ((d & 0x00FF00) * (256 - w) + (c & 0x00FF00) * w) >> 8;
    return 0xFF000000 | (rb & 0xFF00FF) | (g & 0x00FF00);
}

// dst[a] = colour over dst[a] by coverage src[a], for a in a0..a1.
void blendRow(const std::uint8_t* src, std::uint32_t* dst, int a0, int a1, std::uint32_t colour) {
    int a = a0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i ink = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    const __m128i full = _mm_set1_epi16(256);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000));
    for (; a + 4 <= a1; a += 4) {
        std::uint32_t four = 0;
        std::memcpy(&four, src + a, 4);
        if (four == 0) {
            continue;
        }
        auto* out = reinterpret_cast<__m128i*>(dst + a);
        if (four == 0xFFFFFFFF) {
            _mm_storeu_si128(out, _mm_set1_epi32(static_cast<int>(colour)));
            continue;
        }
        __m128i w = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
        w = _mm_add_epi16(w, _mm_srli_epi16(w, 7)); // 0..256
        const __m128i ww = _mm_unpacklo_epi16(w, w);
        const __m128i d = _mm_loadu_si128(out);
        const auto mix = [&](__m128i d16, __m128i w16) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, w16)),
                                                _mm_mullo_epi16(ink, w16)),
                                  8);
        };
        const __m128i lo = mix(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(ww, ww));
        const __m128i hi = mix(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(ww, ww));
        _mm_storeu_si128(out, _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
#endif
    for (; a < a1; ++a) {
        const std::uint32_t c = src[a];
        if (c == 255) {
            dst[a] = colour;
        } else if (c != 0) {
            dst[a] = blend(dst[a], colour, c);
        }
    }
}

// dst[a] = the premultiplied pixel src[a] over dst[a], for a in a0..a1: a glyph in colour.
void blendColourRow(const std::uint32_t* src, std::uint32_t* dst, int a0, int a1) {
    for (int a = a0; a < a1; ++a) {
        const std::uint32_t c = src[a];
        const std::uint32_t alpha = c >> 24;
        if (alpha == 255) {
            dst[a] = c;
        } else if (alpha != 0) {
            const std::uint32_t d = dst[a];
            const std::uint32_t keep = 255 - alpha;
            const auto channel = [&](int shift) {
                const std::uint32_t v =
                    ((c >> shift) & 0xFF) + (((d >> shift) & 0xFF) * keep + 127) / 255;
                return std::min<std::uint32_t>(v, 255) << shift;
            };
            dst[a] = 0xFF000000 | channel(16) | channel(8) | channel(0);
        }
    }
}

// Sets n pixels from dst to colour.
void fillRow(std::uint32_t* dst, int n, std::uint32_t colour) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(static_cast<int>(colour));
    for (; i + 16 <= n; i += 16) {
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(out, c);
        _mm_storeu_si128(out + 1, c);
        _mm_storeu_si128(out + 2, c);
        _mm_storeu_si128(out + 3, c);
    }
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), c);
    }
#endif
    for (; i < n; ++i) {
        dst[i] = colour;
    }
}

} // namespace

// The page shown, and the upright page it is a turn of.
struct PageRenderer::Target {
    std::uint32_t* bits;
    std::size_t stride; // in pixels
    int width;
    int height;
    navigation::Turn turn;
    std::int32_t room; // logical pixels along a line

    QPoint turned(int u, int v) const {
        const navigation::TurnPoint p = turn.point(u, v);
        return {p.x, p.y};
    }

    // The upright box u0..u1 x v0..v1 (ends excluded) as a box of the page.
    QRect turnedBox(int u0, int v0, int u1, int v1) const {
        const navigation::TurnBox b = turn.box(u0, v0, u1, v1);
        return {QPoint(b.x0, b.y0), QPoint(b.x1 - 1, b.y1 - 1)};
    }

    std::uint32_t* row(int y) const { return bits + GlyphMask::at(0, y, static_cast<int>(stride)); }
};

// What lands on the page: a glyph's mask with its corner at (x, y), or, with kNoSlot, a solid
// box of w x h (the lines under and through a text). The mask is named by slot and index, as
// a glyph added later in the page may move the masks held before it.
struct PageRenderer::Placed {
    std::uint32_t slot;
    std::uint32_t mask;
    int x;
    int y;
    int w;
    int h;
};

PageRenderer::PageRenderer(const platform::GlyphTable& glyphs, platform::Font font, double scale,
                           std::size_t atlasBudget)
    : glyphs_(glyphs), font_(std::move(font)),
      atlas_(glyphs.rawFont(), scale, glyphs.ascent(), atlasBudget), shaped_(glyphs.font()) {
    byteSlots_.fill(kNoSlot);
}

PageRenderer::~PageRenderer() = default;

QSize PageRenderer::deviceSize(std::int32_t width, std::int32_t height) const {
    const double s = atlas_.scale();
    return {std::max(1, static_cast<int>(std::ceil(width * s - 1e-9))),
            std::max(1, static_cast<int>(std::ceil(height * s - 1e-9)))};
}

std::uint32_t PageRenderer::slotOf(unsigned char byte) {
    std::uint32_t& s = byteSlots_[byte];
    if (s == kNoSlot) {
        // A character of the text's own alphabet that the font lacks comes from its fallback.
        const char16_t c = glyphs_.alphabet()[byte];
        const platform::GlyphTable::WideGlyph g = glyphs_.byteGlyph(byte);
        const auto& fonts = glyphs_.fonts();
        s = g.font != 0 && g.font < fonts.size() ? atlas_.slot(c, fonts[g.font], g.glyph)
                                                 : atlas_.slot(c);
    }
    return s;
}

// A character of UTF-8 text, from the font or its fallback as the glyph table found it.
std::uint32_t PageRenderer::slotOfCharacter(char32_t c) {
    if (c < 0x80) {
        return slotOf(static_cast<unsigned char>(c));
    }
    const platform::GlyphTable::WideGlyph g = glyphs_.wideGlyph(c);
    const auto& fonts = glyphs_.fonts();
    return g.font < fonts.size() ? atlas_.slot(c, fonts[g.font], g.glyph) : atlas_.slot(c);
}

namespace {

// Moves the rows of the page by dy (down when positive) in place, on up to `workers`. Row r
// takes row r - dy, so rows d = |dy| apart form chains that never meet: each worker takes the
// same few rows of every run of d rows, and walks its runs in the order that reads a row
// before writing it.
void shiftRows(std::uint32_t* bits, std::size_t stride, int width, int height, int dy,
               unsigned workers) {
    const int d = std::abs(dy);
    if (d == 0 || d >= height) {
        return;
    }
    const int parts = std::clamp(d, 1, static_cast<int>(std::max(workers, 1U)));
    const auto row = [&](int y) { return bits + static_cast<std::size_t>(y) * stride; };
    const auto bytes = static_cast<std::size_t>(width) * 4;
    const int runs = (height + d - 1) / d;
    document::parallelFor(workers, static_cast<std::size_t>(parts), [&](std::size_t k) {
        const int i0 = static_cast<int>(k) * d / parts;
        const int i1 = static_cast<int>(k + 1) * d / parts;
        for (int n = 0; n < runs; ++n) {
            const int run = dy < 0 ? n : runs - 1 - n;
            for (int i = i0; i < i1; ++i) {
                const int y = run * d + i;
                const int from = y - dy;
                if (y < height && from >= 0 && from < height) {
                    std::memcpy(row(y), row(from), bytes);
                }
            }
        }
    });
}

// Moves the pixels of each row by dx (right when positive), in place.
void shiftColumns(std::uint32_t* bits, std::size_t stride, int width, int height, int dx,
                  unsigned workers) {
    const int d = std::abs(dx);
    if (d == 0 || d >= width) {
        return;
    }
    constexpr int kRun = 64;
    const int runs = (height + kRun - 1) / kRun;
    document::parallelFor(workers, static_cast<std::size_t>(runs), [&](std::size_t k) {
        const int y1 = std::min(height, static_cast<int>(k + 1) * kRun);
        for (int y = static_cast<int>(k) * kRun; y < y1; ++y) {
            std::uint32_t* row = bits + static_cast<std::size_t>(y) * stride;
            std::memmove(row + std::max(dx, 0), row + std::max(-dx, 0),
                         static_cast<std::size_t>(width - d) * 4);
        }
    });
}

} // namespace

// The lines the page shown in image moves by to show view, or 0 where it cannot be moved: the
// rest of the view must be the same, and lines whole device pixels apart, so that a line's
// pixels are the same wherever it lands.
int PageRenderer::movedLines(const View& view, const QImage& image, int stepPixels) const {
    if (!valid_ || image.cacheKey() != shownKey_ || stepPixels <= 0) {
        return 0;
    }
    View same = view;
    same.top = shown_.top;
    if (!(same == shown_) || view.lineStep * atlas_.scale() != stepPixels) {
        return 0;
    }
    const std::int64_t moved = view.top - shown_.top;
    // A move of half the page or more composes about as much as the whole page.
    if (moved == 0 || std::abs(moved) * 2 >= std::max(shownDrawn_, 1)) {
        return 0;
    }
    return static_cast<int>(moved);
}

// The page is composed in two passes. The first places every glyph of every line, in page
// order, and files it under the bands of page rows it touches; the second clears each band
// and blends its glyphs into it, clipped to the band. Every pixel thus sees the glyphs over
// it in the same order at every angle, and bands can be composed side by side. A page a few
// lines from the one shown keeps the pixels that stay, moved, and composes only the boxes
// across the lines where it can differ.
void PageRenderer::compose(const View& view, const LineText& lineText, QImage& image,
                           const LineText& paragraphText) {
    const QSize device = deviceSize(view.width, view.height);
    if (image.size() != device || image.format() != QImage::Format_RGB32) {
        image = QImage(device, QImage::Format_RGB32);
        valid_ = false;
    }
    if (image.devicePixelRatio() != atlas_.scale()) {
        image.setDevicePixelRatio(atlas_.scale());
    }
    if (valid_ && view == shown_ && image.cacheKey() == shownKey_) {
        made_ = Made::Kept;
        return; // the image shows this page already
    }
    const double s = atlas_.scale();
    const int stepPixels = static_cast<int>(std::lround(view.lineStep * s));
    const int moved = movedLines(view, image, stepPixels);
    // Valid again only once composed: a failure half way leaves the next call to compose.
    valid_ = false;
    const navigation::Turn turn =
        navigation::turnOfShown(view.angle, device.width(), device.height());
    const bool quarter = turn.quarter();
    const std::int32_t room = quarter ? view.height : view.width;
    const Target target{reinterpret_cast<std::uint32_t*>(image.bits()),
                        static_cast<std::size_t>(image.bytesPerLine() / 4),
                        device.width(),
                        device.height(),
                        turn,
                        room};
    atlas_.useAngle(view.angle);
    atlas_.beginPage();
    facesSettled_ = false;
    placed_.clear();
    // An item's extent across the lines, as rows v0..v1 of the upright page.
    const int across = target.turn.height;
    const auto acrossOf = [&](const Placed& p) -> std::pair<int, int> {
        switch (view.angle) {
        case 90:
            return {p.x, p.x + p.w};
        case 180:
            return {across - p.y - p.h, across - p.y};
        case 270:
            return {across - p.x - p.w, across - p.x};
        default:
            return {p.y, p.y + p.h};
        }
    };
    const auto lineTop = [&](std::int32_t k) {
        return static_cast<int>(std::lround(static_cast<double>(k) * view.lineStep * s));
    };
    int drawn = 0; // the lines on the page
    while (drawn < view.lines && view.top + drawn < view.stored &&
           lineTop(drawn) < target.turn.height) {
        ++drawn;
    }
    if (glyphs_.advances().wide) {
        // The page's lines that need shaping are laid out first, side by side.
        shaped_.beginPage(room);
        std::vector<ShapedLineCache::Text> shapedTexts;
        fromRight_.assign(static_cast<std::size_t>(drawn), false);
        for (int k = 0; k < drawn; ++k) {
            const std::string_view text = lineText(view.top + k);
            if (document::lineNeedsShaping(text.data(), text.size())) {
                // A line reads in the direction of its paragraph, which may begin lines above.
                const std::string_view first = paragraphText ? paragraphText(view.top + k) : text;
                fromRight_[static_cast<std::size_t>(k)] = platform::readsFromRight(first);
                shapedTexts.push_back({text, fromRight_[static_cast<std::size_t>(k)]});
            }
        }
        if (!shapedTexts.empty()) {
            settleFaces();
        }
        shaped_.prepare(shapedTexts, kShapingWorkers);
    }
    // Places the lines k0..k1 for which wanted(y) holds, in page order, and widens above and
    // below to how far their ink reaches out of their cells.
    int above = 0;
    int below = 0;
    const auto place = [&](int k0, int k1, const auto& wanted) {
        for (int k = k0; k < k1; ++k) {
            const int y = lineTop(k);
            if (!wanted(y)) {
                continue;
            }
            const std::size_t first = placed_.size();
            placeLine(target, visiblePart(lineText(view.top + k), room), y,
                      static_cast<std::size_t>(k) < fromRight_.size() &&
                          fromRight_[static_cast<std::size_t>(k)]);
            for (std::size_t i = first; i < placed_.size(); ++i) {
                const auto [v0, v1] = acrossOf(placed_[i]);
                above = std::max(above, y - v0);
                below = std::max(below, v1 - (y + stepPixels));
            }
        }
    };
    const auto every = [](int) { return true; };

    // The boxes to compose: the whole page, or across the lines, the rows where the moved page
    // can differ from the one composed afresh.
    std::vector<QRect> rects;
    const unsigned workers =
        static_cast<std::int64_t>(device.width()) * device.height() < std::int64_t{1024} * 1024
            ? 1
            : kWorkers;
    made_ = Made::Whole;
    if (moved != 0) {
        const int shift = std::abs(moved) * stepPixels;
        // The first line that was not on the page shown, moved; and the lines that came in
        // at the top.
        const int fresh = std::clamp(shownDrawn_ - moved, 0, drawn);
        const int cameTop = moved < 0 ? std::min(-moved, drawn) : 0;
        // The lines new to the page tell how far their ink reaches; those that stay reach no
        // farther than they did on the page shown.
        place(0, cameTop, every);
        place(fresh, drawn, every);
        placed_.clear();
        const int reachUp = std::max(above, shownAbove_);
        const int reachDown = std::max(below, shownBelow_);
        int top = 0;
        int bottom = 0; // rows v < top and v >= bottom are composed
        if (moved > 0) {
            top = reachDown;
            bottom = std::min(across - shift, fresh * stepPixels - reachUp);
        } else {
            top = shift + reachDown;
            bottom = std::min(across, fresh * stepPixels - reachUp);
        }
        if (top < bottom) {
            // The turned page moves its pixels along x or y as the upright one does along v.
            const navigation::TurnPoint o = target.turn.point(0, 0);
            const navigation::TurnPoint m = target.turn.point(0, moved > 0 ? -shift : shift);
            if (m.x != o.x) {
                shiftColumns(target.bits, target.stride, target.width, target.height, m.x - o.x,
                             workers);
            } else {
                shiftRows(target.bits, target.stride, target.width, target.height, m.y - o.y,
                          workers);
            }
            for (const auto& [v0, v1] : {std::pair{0, top}, std::pair{bottom, across}}) {
                if (v0 < v1) {
                    rects.push_back(target.turnedBox(0, v0, target.turn.width, v1));
                }
            }
            // Only the lines whose ink may reach into the rows composed.
            place(0, drawn,
                  [&](int y) { return y - reachUp < top || y + stepPixels + reachDown > bottom; });
            made_ = Made::Moved;
        }
    }
    if (made_ == Made::Whole) {
        placed_.clear();
        above = 0;
        below = 0;
        place(0, drawn, every);
    }
    if (made_ == Made::Whole) {
        rects.assign(1, QRect(0, 0, device.width(), device.height()));
    } else {
        // Only what lands in the boxes is filed.
        std::erase_if(placed_, [&](const Placed& p) {
            return std::ranges::none_of(
                rects, [&](const QRect& r) { return r.intersects(QRect(p.x, p.y, p.w, p.h)); });
        });
        // A page moved again may hold ink that reaches as far as any page's before it.
        above = std::max(above, shownAbove_);
        below = std::max(below, shownBelow_);
    }

    const int bandRows = std::max<int>(
        4, static_cast<int>(kBandBytes / (static_cast<std::size_t>(device.width()) * 4)));
    const int bands = (device.height() + bandRows - 1) / bandRows;
    fileIntoBands(bandRows, bands);
    composeRects(target, rects, bandRows, view.page.rgb() | 0xFF000000, workers);
    if (atlas_.trim()) {
        byteSlots_.fill(kNoSlot);
    }
    shown_ = view;
    shownKey_ = image.cacheKey();
    shownDrawn_ = drawn;
    shownAbove_ = above;
    shownBelow_ = below;
    valid_ = true;
}

// Clears each box to the page colour and blends into it what was filed, band by band: a
// band's part of a box is one task, so boxes spread over the workers.
void PageRenderer::composeRects(const Target& target, const std::vector<QRect>& rects, int bandRows,
                                std::uint32_t page, unsigned workers) {
    const std::uint32_t ink = font_.Color.rgb() | 0xFF000000;
    std::vector<QRect> tasks;
    for (const QRect& r : rects) {
        for (int b = r.top() / bandRows; b * bandRows <= r.bottom(); ++b) {
            tasks.push_back(r.intersected(QRect(0, b * bandRows, target.width, bandRows)));
        }
    }
    const auto composeTask = [&](std::size_t task) {
        const QRect& box = tasks[task];
        const auto band = static_cast<std::size_t>(box.top() / bandRows);
        const int r0 = box.top();
        const int r1 = box.bottom() + 1;
        const int c0 = box.left();
        const int c1 = box.right() + 1;
        for (int y = r0; y < r1; ++y) {
            fillRow(target.row(y) + c0, c1 - c0, page);
        }
        for (std::uint32_t i = bandStart_[band]; i < bandStart_[band + 1]; ++i) {
            const Placed& p = placed_[bandItems_[i]];
            const int b0 = std::max(r0, p.y) - p.y;
            const int b1 = std::min(r1, p.y + p.h) - p.y;
            const int a0 = std::max(c0 - p.x, 0);
            const int a1 = std::min(p.w, c1 - p.x);
            if (a0 >= a1) {
                continue;
            }
            for (int b = b0; b < b1; ++b) {
                std::uint32_t* dst = target.row(p.y + b) + p.x;
                if (p.slot != kNoSlot) {
                    const GlyphMask& m = atlas_.madeMask(p.slot, p.mask);
                    if (m.colour.empty()) {
                        blendRow(m.coverage.data() + GlyphMask::at(0, b, p.w), dst, a0, a1, ink);
                    } else {
                        blendColourRow(m.colour.data() + GlyphMask::at(0, b, p.w), dst, a0, a1);
                    }
                } else {
                    fillRow(dst + a0, a1 - a0, ink);
                }
            }
        }
    };
    document::parallelFor(workers, tasks.size(), composeTask);
}

// The characters of a line that start within room pixels along it.
std::string_view PageRenderer::visiblePart(std::string_view text, std::int32_t room) const {
    const auto& advances = glyphs_.advances().units;
    const std::uint64_t limit = static_cast<std::uint64_t>(room) * document::kUnitsPerPixel;
    std::uint64_t units = 0;
    std::size_t count = 0;
    if (const auto& wide = glyphs_.advances().wide) {
        if (document::lineNeedsShaping(text.data(), text.size())) {
            return text; // laid out whole, as the wrap measured it
        }
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        while (count < text.size() && units <= limit) {
            units += wide->units[document::decodeUtf8(s, count, text.size())];
        }
        return text.substr(0, count);
    }
    for (const char c : text) {
        if (units > limit) {
            break;
        }
        units += advances[static_cast<unsigned char>(c)];
        ++count;
    }
    return text.substr(0, count);
}

// One line with its top at device row y of the upright page: each glyph from its pen point,
// the advances the wrap measured added up in 1/64 pixel, taken at the atlas's phases.
void PageRenderer::placeLine(const Target& target, std::string_view text, int y, bool fromRight) {
    const double s = atlas_.scale();
    const int phases = atlas_.phases();
    const auto& advances = glyphs_.advances().units;
    const QRect page(0, 0, target.width, target.height);
    std::uint64_t units = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const document::WideAdvances* wide = glyphs_.advances().wide.get();
    if (wide != nullptr && document::lineNeedsShaping(text.data(), text.size())) {
        placeShapedLine(target, {text, fromRight}, y);
        return;
    }
    for (std::size_t i = 0; i < text.size();) {
        // A byte of a code page, or a character of UTF-8 text.
        char32_t c = bytes[i];
        std::uint32_t advance = 0;
        if (wide != nullptr) {
            c = document::decodeUtf8(bytes, i, text.size());
            advance = wide->units[c];
        } else {
            advance = advances[bytes[i++]];
        }
        // The pen in 1/64 device pixel, its phase taken as the toolkit takes it when it draws
        // text: a 1/64 ahead, then down to the phase below.
        const auto fixed = static_cast<std::int64_t>(std::llround(static_cast<double>(units) * s));
        auto whole = static_cast<int>(fixed >> 6);
        int phase = static_cast<int>((((fixed & 63) + 1) * phases) >> 6);
        if (phase == phases) {
            ++whole;
            phase = 0;
        }
        const std::uint32_t slot =
            wide != nullptr ? slotOfCharacter(c) : slotOf(static_cast<unsigned char>(c));
        const GlyphMask& m = atlas_.mask(slot, phase, target.turn.angle);
        units += advance;
        if (m.width == 0) {
            continue;
        }
        const QPoint pen = target.turned(whole, y);
        const Placed p{slot,
                       atlas_.maskIndex(phase, target.turn.angle),
                       pen.x() + m.left,
                       pen.y() + m.top,
                       m.width,
                       m.height};
        if (page.intersects(QRect(p.x, p.y, p.w, p.h))) {
            placed_.push_back(p);
        }
    }
    placeRules(target, units, y, 0);
}

// A line that needs shaping, laid out by the toolkit as the wrap measured it: each glyph at
// the pen point the layout gives it, at the atlas's phases, marks raised or lowered by whole
// device pixels from the baseline.
void PageRenderer::placeShapedLine(const Target& target, ShapedLineCache::Text text, int y) {
    const double s = atlas_.scale();
    const int phases = atlas_.phases();
    const QRect page(0, 0, target.width, target.height);
    // The shaper reads the faces as the glyphs drawn before left them: a line not laid out
    // with the page's others is laid out after this page's own glyphs were drawn.
    if (!shaped_.holds(text)) {
        settleFaces();
    }
    const ShapedLineCache::Line& line = shaped_.line(text);
    for (const platform::ShapedGlyphs::Glyph& g : line.shaped.glyphs) {
        const auto fixed =
            static_cast<std::int64_t>(std::llround(g.x * document::kUnitsPerPixel * s));
        auto whole = static_cast<int>(fixed >> 6);
        int phase = static_cast<int>((((fixed & 63) + 1) * phases) >> 6);
        if (phase == phases) {
            ++whole;
            phase = 0;
        }
        const int rise = static_cast<int>(std::lround(g.rise * s));
        const std::uint32_t slot = atlas_.glyphSlot(line.fonts[g.face], g.index);
        const GlyphMask& m = atlas_.mask(slot, phase, target.turn.angle);
        if (m.width == 0) {
            continue;
        }
        const QPoint pen = target.turned(whole, y + rise);
        const Placed p{slot,
                       atlas_.maskIndex(phase, target.turn.angle),
                       pen.x() + m.left,
                       pen.y() + m.top,
                       m.width,
                       m.height};
        if (page.intersects(QRect(p.x, p.y, p.w, p.h))) {
            placed_.push_back(p);
        }
    }
    placeRules(target, line.shaped.widthUnits, y,
               static_cast<int>(std::lround(line.shaped.start * s)));
}

// Sets the faces the shaper reads on this thread back to whole pixels, if anything was drawn
// at a fraction of one since they were last set, or this page has not set them yet.
void PageRenderer::settleFaces() {
    if (atlas_.takeShiftedDraw() || !facesSettled_) {
        atlas_.settleFaces(glyphs_.fonts());
        facesSettled_ = true;
    }
}

// The lines under and through a text of this many units, from device pixel `start` along it.
void PageRenderer::placeRules(const Target& target, std::uint64_t units, int y, int start) {
    const double s = atlas_.scale();
    const QRect page(0, 0, target.width, target.height);
    const platform::FontStyle& style = font_.Style;
    if ((!style.underline && !style.strikeOut) || units == 0) {
        return;
    }
    // Lines under and through the text run exactly as far as the glyphs were measured.
    const QRawFont& raw = glyphs_.rawFont();
    const int length =
        static_cast<int>(std::lround(static_cast<double>(units) * s / document::kUnitsPerPixel));
    const int thick = std::max(1, static_cast<int>(std::lround(raw.lineThickness() * s)));
    const double baseline = glyphs_.ascent() * s;
    const auto rule = [&](double below) {
        const int v = y + static_cast<int>(std::lround(baseline + below * s - thick / 2.0));
        const QRect box = target.turnedBox(start, v, start + length, v + thick).intersected(page);
        if (!box.isEmpty()) {
            placed_.push_back({kNoSlot, 0, box.x(), box.y(), box.width(), box.height()});
        }
    };
    if (style.underline) {
        rule(std::max(1.0, raw.underlinePosition()));
    }
    if (style.strikeOut) {
        rule(-raw.ascent() / 3);
    }
}

// Lists, band by band, the indexes of what was placed over its rows, in page order.
void PageRenderer::fileIntoBands(int bandRows, int bands) {
    bandStart_.assign(static_cast<std::size_t>(bands) + 1, 0);
    const auto span = [&](const Placed& p) {
        const int first = std::max(p.y, 0) / bandRows;
        const int last = std::min(p.y + p.h - 1, bands * bandRows - 1) / bandRows;
        return std::pair{first, last};
    };
    for (const Placed& p : placed_) {
        const auto [first, last] = span(p);
        for (int b = first; b <= last; ++b) {
            ++bandStart_[static_cast<std::size_t>(b) + 1];
        }
    }
    for (std::size_t b = 1; b < bandStart_.size(); ++b) {
        bandStart_[b] += bandStart_[b - 1];
    }
    bandItems_.resize(bandStart_.back());
    std::vector<std::uint32_t>& fill = bandFill_;
    fill.assign(bandStart_.begin(), bandStart_.end() - 1);
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        const auto [first, last] = span(placed_[i]);
        for (int b = first; b <= last; ++b) {
            bandItems_[fill[static_cast<std::size_t>(b)]++] = static_cast<std::uint32_t>(i);
        }
    }
}

} // namespace kvaros::render
