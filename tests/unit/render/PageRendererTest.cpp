#include <CodePage.h>
#include <Font.h>
#include <GlyphTable.h>
#include <PageRenderer.h>

#include "RenderFixtures.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace kvaros::render {
namespace {

// Lines of different lengths with capitals, descenders and accents, so that neighbouring
// lines' cells overlap and every phase of the glyphs is used.
std::vector<std::string> sampleLines(int count) {
    const QString words[] = {QStringLiteral("Щука"),   QStringLiteral("ёлка"),
                             QStringLiteral("глупый"), QStringLiteral("ЁЖИК"),
                             QStringLiteral("jumpy"),  QStringLiteral("дрозд,"),
                             QStringLiteral("W.M.")};
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        QString line;
        for (int w = 0; w < 2 + (i * 5) % 17; ++w) {
            line += words[(i + w) % 7] + QLatin1Char(' ');
        }
        lines.push_back(platform::encodeCp1251(line).value_or(std::string()));
    }
    return lines;
}

struct Scale {
    double ratio;
};
const Scale kScales[] = {{1.0}, {1.25}, {1.5}, {2.0}, {3.0}};

// The page at 90, 180 and 270 degrees is the upright page turned, pixel for pixel, at every
// device pixel ratio: the quarter turns on a page of swapped size hold the same lines.
TEST(PageRenderer, TurnedPagesAreTheUprightPageTurnedAtEveryScale) {
    const std::vector<std::string> lines = sampleLines(60);
    for (const bool underline : {false, true}) {
        const platform::Font font = arial(10, underline);
        const platform::GlyphTable glyphs(font.toQFont());
        for (const Scale& s : kScales) {
            PageRenderer renderer(glyphs, font, s.ratio);
            const int step = 1 - font.Height;
            const QImage upright = plain(compose(renderer, lines, 333, 211, 0, step).image);
            ASSERT_EQ(upright.size(), renderer.deviceSize(333, 211));
            const struct {
                int angle;
                int width;
                int height;
                qreal back; // the turn that brings the page upright again
            } turns[] = {{90, 211, 333, 90}, {180, 333, 211, 180}, {270, 211, 333, -90}};
            for (const auto& t : turns) {
                const QImage turned =
                    plain(compose(renderer, lines, t.width, t.height, t.angle, step).image);
                EXPECT_TRUE(turned.transformed(QTransform().rotate(t.back)) == upright)
                    << "angle " << t.angle << ", scale " << s.ratio << ", underline " << underline;
            }
        }
    }
}

// The reference: the same glyphs at the same places drawn by QPainter from a glyph run, as
// a simple viewer would, at the same device pixel ratio.
QImage referencePage(const platform::GlyphTable& glyphs, const platform::Font& font,
                     const std::vector<std::string>& lines, const PageRenderer::View& view,
                     const QSize& device, double ratio) {
    QImage image(device, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(kPage);
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::TextAntialiasing);
    canvas.setPen(font.Color);
    for (int k = 0; k < view.lines; ++k) {
        QList<quint32> indexes;
        QList<QPointF> positions;
        std::uint64_t units = 0;
        for (const char c : lines[static_cast<std::size_t>(k)]) {
            const auto byte = static_cast<unsigned char>(c);
            indexes.push_back(glyphs.glyph(byte));
            positions.push_back(
                QPointF(static_cast<double>(units) / document::kUnitsPerPixel, glyphs.ascent()));
            units += glyphs.advances().units[byte];
        }
        QGlyphRun run;
        run.setRawFont(glyphs.rawFont());
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        // The renderer puts each line's top on a whole device row.
        const double top = std::round(k * view.lineStep * ratio) / ratio;
        canvas.drawGlyphRun(QPointF(0, top), run);
    }
    return image;
}

// The atlas page matches QPainter's within antialiasing. Over the ink (pixels darker than 200
// in either page) the mean difference is at most 3 grey levels of 255, and at most 1.5 % of
// the ink is more than 40 levels from the reference at the same place and its 8 neighbours;
// at whole ratios no pixel is more than 4 levels from it.
TEST(PageRenderer, AtlasPageMatchesAQPainterPageWithinAntialiasing) {
    const std::vector<std::string> lines = sampleLines(40);
    for (const int points : {8, 12, 20}) {
        const platform::Font font = arial(points);
        const platform::GlyphTable glyphs(font.toQFont());
        for (const Scale& s : {Scale{1.0}, Scale{1.25}, Scale{1.5}, Scale{2.0}}) {
            PageRenderer renderer(glyphs, font, s.ratio);
            const Page page = compose(renderer, lines, 700, 400, 0, 1 - font.Height);
            const QImage atlas = plain(page.image);
            const QImage reference =
                plain(referencePage(glyphs, font, lines, page.view, page.image.size(), s.ratio));
            const InkDifference d = compareInk(atlas, reference);
            ASSERT_GT(d.ink, 1000) << points << " pt at " << s.ratio;
            EXPECT_LE(d.farShare, 0.015) << points << " pt at " << s.ratio << ", worst " << d.worst;
            EXPECT_LE(d.mean, 3.0) << points << " pt at " << s.ratio;
            // At whole ratios the toolkit places glyphs exactly as the atlas does.
            if (s.ratio == std::floor(s.ratio)) {
                EXPECT_LE(d.worst, 4) << points << " pt at " << s.ratio;
            }
        }
    }
}

// What is drawn is exactly as long as what was measured, at every scale: the underline of a
// line runs to the sum of its advances, and no glyph reaches a pixel past it.
TEST(PageRenderer, DrawnLengthIsTheMeasuredLengthAtEveryScale) {
    const platform::Font font = arial(11, true);
    const platform::GlyphTable glyphs(font.toQFont());
    const std::string text = platform::encodeCp1251(QStringLiteral("ШШШ жжж WWW mmm ёЁ")).value();
    std::uint64_t units = 0;
    for (const char c : text) {
        units += glyphs.advances().units[static_cast<unsigned char>(c)];
    }
    const double measured = static_cast<double>(units) / document::kUnitsPerPixel;
    for (const Scale& s : kScales) {
        PageRenderer renderer(glyphs, font, s.ratio);
        const QImage image =
            plain(compose(renderer, {text, text}, 400, 60, 0, 1 - font.Height).image);
        // The ink's right end over the first line's rows.
        int right = -1;
        for (int y = 0; y < static_cast<int>((1 - font.Height) * s.ratio); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 200) {
                    right = std::max(right, x);
                }
            }
        }
        const int expected = static_cast<int>(std::lround(measured * s.ratio)) - 1;
        EXPECT_EQ(right, expected) << "scale " << s.ratio << ", measured " << measured;
    }
}

// A large font at a high ratio: every byte of the code page at all four angles.
TEST(PageRenderer, AtlasOfA60PointFontAtScale2StaysWithin8MiB) {
    const platform::Font font = arial(60);
    const platform::GlyphTable glyphs(font.toQFont());
    PageRenderer renderer(glyphs, font, 2.0);
    std::string all(256, ' ');
    for (int b = 0; b < 256; ++b) {
        all[static_cast<std::size_t>(b)] = static_cast<char>(b);
    }
    std::vector<std::string> lines;
    lines.reserve(32);
    for (int k = 0; k < 32; ++k) {
        lines.push_back(all.substr(static_cast<std::size_t>(k) * 8));
    }
    for (const int angle : {0, 90, 180, 270}) {
        compose(renderer, lines, 2600, 2600, angle, 1 - font.Height);
    }
    EXPECT_GT(renderer.atlasBytes(), 512u * 1024u);
    EXPECT_LE(renderer.atlasBytes(), 8u * 1024u * 1024u);
}

// The line under a text lies below its baseline, the line through it above, across the
// small letters, at every ratio. A line of spaces has no ink but the rules.
TEST(PageRenderer, UnderlineLiesBelowTheBaselineAndStrikeOutAcrossTheSmallLetters) {
    const struct {
        bool underline;
        bool strikeOut;
    } styles[] = {{true, false}, {false, true}};
    for (const auto& style : styles) {
        platform::Font font = arial(20);
        font.Style.underline = style.underline;
        font.Style.strikeOut = style.strikeOut;
        const platform::GlyphTable glyphs(font.toQFont());
        const double baseline = glyphs.ascent();
        const double xHeight = glyphs.rawFont().xHeight();
        for (const Scale& s : kScales) {
            PageRenderer renderer(glyphs, font, s.ratio);
            const QImage image =
                plain(compose(renderer, {std::string(12, ' ')}, 300, 80, 0, 1 - font.Height).image);
            int top = image.height();
            int bottom = -1;
            for (int y = 0; y < image.height(); ++y) {
                if (qGray(image.pixel(image.width() / 8, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
            ASSERT_GE(bottom, 0) << "no rule drawn, scale " << s.ratio;
            const double from = top / s.ratio;
            const double to = (bottom + 1) / s.ratio;
            if (style.underline) {
                EXPECT_GT(from, baseline - 1) << "scale " << s.ratio; // rounded to a pixel
                EXPECT_LE(to, baseline + glyphs.rawFont().descent() + 1) << "scale " << s.ratio;
            } else {
                EXPECT_GT(from, baseline - xHeight) << "scale " << s.ratio;
                EXPECT_LT(to, baseline) << "scale " << s.ratio;
            }
        }
    }
}

// A page shown already is not composed again, and one that moved is.
TEST(PageRenderer, OnlyAChangedPageIsComposedAgain) {
    const std::vector<std::string> lines = sampleLines(80);
    const platform::Font font = arial(10);
    const platform::GlyphTable glyphs(font.toQFont());
    PageRenderer renderer(glyphs, font, 1.0);
    Page page = compose(renderer, lines, 300, 200, 0, 1 - font.Height);
    const QImage first = page.image.copy();
    page.view.top = 3;
    const auto text = [&lines](std::int64_t i) {
        return std::string_view(lines[static_cast<std::size_t>(i)]);
    };
    renderer.compose(page.view, text, page.image);
    EXPECT_FALSE(page.image == first);
    page.view.top = 0;
    renderer.compose(page.view, text, page.image);
    EXPECT_TRUE(page.image == first);
}

// Every way a page is made from the one before it gives the pixels of the page composed
// afresh: moved a few lines either way (only the new rows composed), kept when nothing
// changed, composed whole over an image scribbled on, at every angle and at ratios 1 and 2.
// The text reaches out of its cells above (Ў, Й) and below (the low bar), so that a box
// across the lines composed too short shows.
TEST(PageRenderer, MovedKeptAndWholePagesAreThePageComposedAfresh) {
    std::vector<std::string> lines = sampleLines(120);
    for (std::size_t i = 0; i < lines.size(); i += 3) {
        lines[i] += platform::encodeCp1251(QStringLiteral(" ЎЙЃЌ __|__")).value_or("");
    }
    const auto text = [&lines](std::int64_t i) {
        return std::string_view(lines[static_cast<std::size_t>(i)]);
    };
    using Made = PageRenderer::Made;
    const struct {
        std::int64_t top;
        Made made;
    } steps[] = {{0, Made::Kept},   {1, Made::Moved},   {6, Made::Moved},   {6, Made::Kept},
                 {4, Made::Moved},  {3, Made::Moved},   {40, Made::Whole},  {37, Made::Moved},
                 {39, Made::Moved}, {113, Made::Whole}, {115, Made::Moved}, {114, Made::Moved}};
    for (const bool underline : {false, true}) {
        const platform::Font font = arial(12, underline);
        const platform::GlyphTable glyphs(font.toQFont());
        const int step = 1 - font.Height;
        for (const double scale : {1.0, 2.0}) {
            for (const int angle : {0, 90, 180, 270}) {
                const bool quarter = angle == 90 || angle == 270;
                PageRenderer renderer(glyphs, font, scale);
                // At ratio 2 the page is large enough to be composed and moved on workers.
                Page page =
                    compose(renderer, lines, quarter ? 520 : 720, quarter ? 720 : 520, angle, step);
                page.view.stored = static_cast<std::int64_t>(lines.size());
                for (const auto& st : steps) {
                    page.view.top = st.top;
                    renderer.compose(page.view, text, page.image);
                    const std::string where =
                        "angle " + std::to_string(angle) + ", scale " + std::to_string(scale) +
                        ", top " + std::to_string(st.top) + (underline ? ", underlined" : "");
                    EXPECT_EQ(renderer.lastMade(), st.made) << where;
                    PageRenderer other(glyphs, font, scale);
                    QImage fresh;
                    other.compose(page.view, text, fresh);
                    EXPECT_TRUE(page.image == fresh) << where;
                }
                // An image written over since is composed whole, every pixel of it.
                page.image.fill(Qt::magenta);
                renderer.compose(page.view, text, page.image);
                EXPECT_EQ(renderer.lastMade(), Made::Whole);
                PageRenderer other(glyphs, font, scale);
                QImage fresh;
                other.compose(page.view, text, fresh);
                EXPECT_TRUE(page.image == fresh) << "scribbled, angle " << angle;
            }
        }
    }
}

} // namespace
} // namespace kvaros::render
