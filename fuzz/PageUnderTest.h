#pragma once

// The page renderer as the composition fuzz target drives it: a page of line texts composed
// at an angle into an image. The target knows only this seam; when the renderer's interface
// changes, only this file follows it.

#include <Font.h>
#include <GlyphTable.h>
#include <PageRenderer.h>
#include <Shaping.h>

#include <QChar>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace kvaros::fuzz {

struct PageSpec {
    std::int32_t room = 1;   // pixels along a line (the upright page's width)
    std::int32_t extent = 1; // pixels across the lines (the upright page's height)
    std::int32_t lineStep = 1;
    std::int32_t lines = 0; // lines on a page
    double cellHeight = 0;  // picks the font: its cell may be taller than the line step
    std::uint64_t generation = 1;
    QColor page = Qt::white;
    bool wide = false; // UTF-8 lines of wideCharacters(), else Windows-1251 bytes
    bool underline = false;
    bool strikeOut = false;
    std::size_t atlasBudget = render::GlyphAtlas::kDefaultBudget;
};

// Fonts need the toolkit: one application on the offscreen platform for the whole run.
inline void ensureToolkit() {
    static int argc = 1;
    static char name[] = "compose_fuzz";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    (void)offscreen;
}

// The characters a wide page may hold: a few thousand letters of many scripts, far more
// than the 256 of a code page, so that pages bring new glyphs into a full atlas, and the
// marks, Hebrew and Arabic whose lines are shaped. Only those the font has: the toolkit's
// fallback keeps caches of its own that would read as leaks.
inline const std::vector<char32_t>& wideCharacters() {
    static const std::vector<char32_t> chars = [] {
        ensureToolkit();
        const QRawFont raw = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        std::vector<char32_t> out;
        for (char32_t c = 0xC0; c < 0x10000 && out.size() < 2600; ++c) {
            if (!QChar::isSurrogate(c) && QChar::isLetter(c) && raw.supportsCharacter(c) &&
                !document::needsShaping(c)) {
                out.push_back(c);
            }
        }
        for (char32_t c = 0x300; c < 0x700; ++c) {
            if (document::needsShaping(c) && raw.supportsCharacter(c)) {
                out.push_back(c);
            }
        }
        out.push_back(0x20); // words, so that the shaper's runs break
        out.push_back(0x200F);
        return out;
    }();
    return chars;
}

using LineText = std::function<std::string_view(std::int64_t line)>;

class PageUnderTest {
public:
    // The page showing lines top .. that lie before `stored`, turned by angle; it stays valid
    // until the next call. The font's pixel height follows the cell height, the device pixel
    // ratio (1, 1.5 or 2) the line step, so that every run covers a few of each.
    const QImage& compose(const PageSpec& spec, const LineText& text, std::int64_t top,
                          std::int64_t stored, std::int32_t angle) {
        const int height = 1 + static_cast<int>(spec.cellHeight) % 24;
        const double scale = 1.0 + 0.5 * (spec.lineStep % 3);
        if (!renderer_ || renderer_->font().Height != -height || renderer_->scale() != scale ||
            wide_ != spec.wide || renderer_->atlasBudget() != spec.atlasBudget ||
            renderer_->font().Style.underline != spec.underline ||
            renderer_->font().Style.strikeOut != spec.strikeOut) {
            platform::Font font(96);
            font.Name = QStringLiteral("DejaVu Sans");
            font.Height = -height;
            font.Style.underline = spec.underline;
            font.Style.strikeOut = spec.strikeOut;
            renderer_ = std::make_unique<render::PageRenderer>(glyphsFor(font, spec.wide), font,
                                                               scale, spec.atlasBudget);
            wide_ = spec.wide;
        }
        const bool quarter = angle == 90 || angle == 270;
        render::PageRenderer::View view;
        view.width = quarter ? spec.extent : spec.room;
        view.height = quarter ? spec.room : spec.extent;
        view.angle = angle;
        view.top = top;
        view.lines = spec.lines;
        view.lineStep = spec.lineStep;
        view.stored = stored;
        view.wrapGeneration = spec.generation;
        view.page = spec.page;
        // As the window's surface: the image is kept while its size stays.
        renderer_->compose(view, text, page_);
        return page_;
    }

    // The same page composed from nothing into an image of its own; the glyphs this object
    // rasterised before are kept, so a run pays for them once.
    const QImage& composeAfresh(const PageSpec& spec, const LineText& text, std::int64_t top,
                                std::int64_t stored, std::int32_t angle) {
        page_ = QImage();
        return compose(spec, text, top, stored, angle);
    }

private:
    // One glyph table per font height and kind of text.
    static const platform::GlyphTable& glyphsFor(const platform::Font& font, bool wide) {
        ensureToolkit();
        static std::map<std::pair<int, bool>, platform::GlyphTable> tables;
        const std::pair key{font.Height, wide};
        auto it = tables.find(key);
        if (it == tables.end()) {
            std::shared_ptr<document::CharacterSet> set;
            if (wide) {
                set = std::make_shared<document::CharacterSet>();
                for (const char32_t c : wideCharacters()) {
                    set->add(c);
                }
            }
            const auto encoding = wide ? document::Encoding::Utf8 : document::Encoding::Windows1251;
            it = tables.emplace(key, platform::GlyphTable(font.toQFont(), encoding, set)).first;
        }
        return it->second;
    }

    std::unique_ptr<render::PageRenderer> renderer_;
    bool wide_ = false;
    QImage page_;
};

} // namespace kvaros::fuzz
