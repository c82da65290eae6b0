#include "GlyphAtlas.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>

#include <QuarterTurn.h>

#include <algorithm>
#include <cmath>

namespace kvaros::render {

namespace {

// Glyphs this large in device pixels gain nothing visible from sub-pixel phases, and their
// masks would grow the atlas past a few mebibytes.
int phasesFor(double devicePixels) {
    if (devicePixels <= 96) {
        return 4;
    }
    return devicePixels <= 128 ? 2 : 1;
}

std::size_t maskBytes(const GlyphMask& m) {
    return m.coverage.capacity() + m.colour.capacity() * sizeof(std::uint32_t);
}

// A held glyph's slot and its entry in the map from characters to slots.
constexpr std::size_t kEntryBytes = 64;

} // namespace

GlyphAtlas::GlyphAtlas(const QRawFont& font, double scale, double ascent, std::size_t budget)
    : font_(font), scale_(scale), ascent_(ascent), phases_(phasesFor(font.pixelSize() * scale)),
      budget_(budget) {}

void GlyphAtlas::dropMask(Glyph& glyph, std::size_t index) {
    if (glyph.ready[index]) {
        bytes_ -= maskBytes(glyph.masks[index]);
        glyph.masks[index] = GlyphMask();
        glyph.ready[index] = false;
    }
}

void GlyphAtlas::useAngle(int angle) {
    const int index = angleIndex(angle);
    if (index == turned_) {
        return;
    }
    for (Glyph& g : glyphs_) {
        for (int p = 0; p < phases_; ++p) {
            dropMask(g, maskIndex(p, 90));
        }
    }
    turned_ = index;
}

void GlyphAtlas::drop(std::uint32_t slot) {
    Glyph& g = glyphs_[slot];
    for (std::size_t i = 0; i < g.masks.size(); ++i) {
        dropMask(g, i);
    }
    slots_.erase(g.key);
    g.font = QRawFont();
    g.held = false;
    bytes_ -= sizeof(Glyph) + kEntryBytes;
    freeSlots_.push_back(slot);
}

bool GlyphAtlas::trim() {
    if (bytes_ <= budget_) {
        return false;
    }
    std::vector<std::uint32_t> old;
    for (std::uint32_t s = 0; s < glyphs_.size(); ++s) {
        if (glyphs_[s].held && glyphs_[s].usedOnPage < page_) {
            old.push_back(s);
        }
    }
    std::sort(old.begin(), old.end(), [this](std::uint32_t a, std::uint32_t b) {
        return glyphs_[a].usedOnPage < glyphs_[b].usedOnPage;
    });
    // Down to three quarters, so that the pages that follow do not trim again at once.
    const std::size_t target = budget_ / 4 * 3;
    std::size_t n = 0;
    for (; n < old.size() && bytes_ > target; ++n) {
        drop(old[n]);
    }
    return n > 0;
}

std::uint32_t GlyphAtlas::slot(char32_t character) {
    if (const auto it = slots_.find(character); it != slots_.end()) {
        return it->second;
    }
    const QList<quint32> indexes = font_.glyphIndexesForString(QString::fromUcs4(&character, 1));
    return slot(character, font_, indexes.isEmpty() ? 0 : indexes.front());
}

std::uint32_t GlyphAtlas::slot(char32_t character, const QRawFont& font, std::uint32_t index) {
    if (const auto it = slots_.find(character); it != slots_.end()) {
        return it->second;
    }
    return insert(character, font, index);
}

std::uint32_t GlyphAtlas::glyphSlot(const QRawFont& font, std::uint32_t index) {
    auto f = static_cast<std::size_t>(std::find(shapedFonts_.begin(), shapedFonts_.end(), font) -
                                      shapedFonts_.begin());
    if (f == shapedFonts_.size()) {
        shapedFonts_.push_back(font);
    }
    const std::uint64_t key = (static_cast<std::uint64_t>(f + 1) << 32) | index;
    if (const auto it = slots_.find(key); it != slots_.end()) {
        return it->second;
    }
    return insert(key, font, index);
}

std::uint32_t GlyphAtlas::insert(std::uint64_t key, const QRawFont& font, std::uint32_t index) {
    std::uint32_t s = 0;
    if (freeSlots_.empty()) {
        s = static_cast<std::uint32_t>(glyphs_.size());
        glyphs_.emplace_back();
    } else {
        s = freeSlots_.back();
        freeSlots_.pop_back();
    }
    Glyph& g = glyphs_[s];
    g.font = font;
    g.index = index;
    g.key = key;
    g.usedOnPage = page_;
    g.held = true;
    bytes_ += sizeof(Glyph) + kEntryBytes;
    slots_.emplace(key, s);
    return s;
}

// A page mostly holds a character at one or two of its phases: each is drawn when first met.
void GlyphAtlas::make(Glyph& glyph, int phase, int angle) {
    const auto upright = static_cast<std::size_t>(phase);
    if (!glyph.ready[upright]) {
        shiftedDraw_ = shiftedDraw_ || phase != 0;
        glyph.masks[upright] = rasterise(glyph.font, glyph.index, phase);
        glyph.ready[upright] = true;
        bytes_ += maskBytes(glyph.masks[upright]);
    }
    if (angle != 0) {
        turn(glyph, phase, angle);
    }
}

// A font engine made anew on a face sets the face's transform without a shift; a copy of the
// font at another size makes one, and is dropped at once.
void GlyphAtlas::settleFaces(const std::vector<QRawFont>& more) {
    const auto settle = [](const QRawFont& font) {
        if (font.isValid()) {
            QRawFont other = font;
            other.setPixelSize(font.pixelSize() + 1);
        }
    };
    settle(font_);
    std::ranges::for_each(shapedFonts_, settle);
    std::ranges::for_each(more, settle);
}

// Draws the glyph as the toolkit draws text on a page of this scale, with its origin at
// (phase / phases) of a pixel, and keeps the alpha of the smallest box holding its ink.
GlyphMask GlyphAtlas::rasterise(const QRawFont& font, std::uint32_t glyphIndex, int phase) const {
    GlyphMask mask;
    const QRectF box = font.boundingRect(glyphIndex);
    const double s = scale_;
    const int pad = 2 + static_cast<int>(std::ceil(s));
    // The pen's device pixel sits at (ox, oy) in the scratch image; the line's top at oy.
    const int ox = pad - static_cast<int>(std::floor(box.left() * s));
    const int oy = pad - static_cast<int>(std::floor((ascent_ + box.top()) * s));
    const int w = ox + static_cast<int>(std::ceil(box.right() * s)) + pad + 1;
    const int h = oy + static_cast<int>(std::ceil((ascent_ + box.bottom()) * s)) + pad;
    if (box.isEmpty() || w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        return mask;
    }
    QImage scratch(w, h, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    scratch.setDevicePixelRatio(s);
    {
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes({glyphIndex});
        run.setPositions({QPointF(0, ascent_)});
        QPainter canvas(&scratch);
        canvas.setRenderHint(QPainter::TextAntialiasing);
        canvas.setPen(Qt::black);
        const double x = (ox + static_cast<double>(phase) / phases_) / s;
        canvas.drawGlyphRun(QPointF(x, oy / s), run);
    }
    int x0 = w;
    int x1 = -1;
    int y0 = h;
    int y1 = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        return mask;
    }
    mask.left = x0 - ox;
    mask.top = y0 - oy;
    mask.width = x1 - x0 + 1;
    mask.height = y1 - y0 + 1;
    mask.coverage.resize(GlyphMask::at(0, mask.height, mask.width));
    // Drawn in black, a glyph of outlines has no colour: one that has is a colour glyph.
    bool coloured = false;
    for (int y = y0; y <= y1; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        std::uint8_t* out = mask.coverage.data() + GlyphMask::at(0, y - y0, mask.width);
        for (int x = x0; x <= x1; ++x) {
            out[x - x0] = static_cast<std::uint8_t>(qAlpha(row[x]));
            coloured = coloured || (row[x] & 0xFFFFFF) != 0;
        }
    }
    if (coloured) {
        mask.colour.resize(mask.coverage.size());
        for (int y = y0; y <= y1; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
            std::copy(row + x0, row + x1 + 1,
                      mask.colour.begin() +
                          static_cast<std::ptrdiff_t>(GlyphMask::at(0, y - y0, mask.width)));
        }
    }
    return mask;
}

// The upright mask turned counter-clockwise by the angle, pixel for pixel as the page turns.
// Its box is taken about the pen's corner, a page of no size: the turned mask's corner is then
// placed from the turned pen point, the pixel corner the pen names.
void GlyphAtlas::turn(Glyph& glyph, int phase, int angle) {
    const GlyphMask& up = glyph.masks[static_cast<std::size_t>(phase)];
    const std::size_t index = maskIndex(phase, angle * 90);
    GlyphMask& out = glyph.masks[index];
    const int w = up.width;
    const int h = up.height;
    const navigation::TurnBox box =
        navigation::Turn{angle * 90, 0, 0}.box(up.left, up.top, up.left + w, up.top + h);
    out.left = box.x0;
    out.top = box.y0;
    out.width = box.x1 - box.x0;
    out.height = box.y1 - box.y0;
    out.coverage.resize(up.coverage.size());
    out.colour.resize(up.colour.size());
    const navigation::Turn pixels{angle * 90, w, h};
    for (int b = 0; b < h; ++b) {
        for (int a = 0; a < w; ++a) {
            const navigation::TurnPoint p = pixels.pixel(a, b);
            const std::size_t to = GlyphMask::at(p.x, p.y, out.width);
            const std::size_t from = GlyphMask::at(a, b, w);
            out.coverage[to] = up.coverage[from];
            if (!up.colour.empty()) {
                out.colour[to] = up.colour[from];
            }
        }
    }
    glyph.ready[index] = true;
    bytes_ += maskBytes(out);
}

} // namespace kvaros::render
