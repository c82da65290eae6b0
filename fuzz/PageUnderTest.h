#pragma once

// The page renderer as the composition fuzz target drives it: a page of line texts composed
// at an angle into an image. The target knows only this seam; when the renderer's interface
// changes, only this file follows it.

#include <Font.h>
#include <GlyphTable.h>
#include <PageRenderer.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

namespace kvaros::fuzz {

struct PageSpec {
    std::int32_t room = 1;   // pixels along a line (the upright page's width)
    std::int32_t extent = 1; // pixels across the lines (the upright page's height)
    std::int32_t lineStep = 1;
    std::int32_t lines = 0; // lines on a page
    double cellHeight = 0;  // picks the font: its cell may be taller than the line step
    std::uint64_t generation = 1;
    QColor page = Qt::white;
};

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
        if (!renderer_ || renderer_->font().Height != -height || renderer_->scale() != scale) {
            platform::Font font(96);
            font.Name = QStringLiteral("DejaVu Sans");
            font.Height = -height;
            renderer_ = std::make_unique<render::PageRenderer>(glyphsFor(font), font, scale);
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
    // Fonts need the toolkit: one application on the offscreen platform for the whole run,
    // and one glyph table per font height.
    static const platform::GlyphTable& glyphsFor(const platform::Font& font) {
        static int argc = 1;
        static char name[] = "compose_fuzz";
        static char* argv[] = {name, nullptr};
        static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
        (void)offscreen;
        static std::map<int, platform::GlyphTable> tables;
        auto it = tables.find(font.Height);
        if (it == tables.end()) {
            it = tables.emplace(font.Height, platform::GlyphTable(font.toQFont())).first;
        }
        return it->second;
    }

    std::unique_ptr<render::PageRenderer> renderer_;
    QImage page_;
};

} // namespace kvaros::fuzz
