#include <GlyphTable.h>
#include <PageRenderer.h>
#include <ShapedLine.h>
#include <Wrap.h>

#include "RenderFixtures.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kvaros::render {
namespace {

// Lines a good editor shapes: joined, right to left, reordered, composed, beyond the plane.
struct ShapedSample {
    const char* name;
    QString text;
};
const ShapedSample kShapedSamples[] = {
    {"Arabic", QStringLiteral(u"مرحبا بالعالم، كيف حالك اليوم؟")},
    {"Hebrew and Russian", QStringLiteral(u"שלום עולם и привет, мир! ספר טוב")},
    {"Devanagari", QStringLiteral(u"नमस्ते दुनिया, क्षत्रिय और हिन्दी")},
    {"emoji", QStringLiteral(u"Смайл \U0001F600, \U0001F44D и \U0001F389 в строке")},
    {"NFD Cyrillic", QStringLiteral(u"\u0438\u0306\u043E\u0433\u0443\u0440\u0442 "
                                    u"\u0435\u0308\u043B\u043A\u0430 \u0418\u0306")},
    {"stress marks",
     QStringLiteral(u"Му\u0301ка и мука\u0301, за\u0301мок и замо\u0301к, О\u0301ЗЕРО")},
    {"all of them", QStringLiteral(u"Дом مرحبا שלום नमस्ते \U0001F600 и\u0306од Му\u0301ка")},
};

std::string utf8Of(const QString& s) {
    return s.toUtf8().toStdString();
}

platform::GlyphTable shapedTable(const platform::Font& font,
                                 const std::vector<std::string>& lines) {
    auto set = std::make_shared<document::CharacterSet>();
    for (const std::string& line : lines) {
        for (const char32_t c : QString::fromStdString(line).toUcs4()) {
            set->add(c);
        }
    }
    return platform::GlyphTable(font.toQFont(), document::Encoding::Utf8, std::move(set));
}

// Where an editor puts a line of one paragraph in a page `width` wide: its text's box, from
// the toolkit's document layout with no margin, the paragraph's direction its own.
QRectF editorLine(const QFont& font, const QString& text, double width) {
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    document.setPlainText(text);
    document.setTextWidth(width);
    (void)document.size(); // lays the document out
    const QTextLayout* layout = document.firstBlock().layout();
    return layout->lineCount() == 0 ? QRectF() : layout->lineAt(0).naturalTextRect();
}

// Each line drawn as a plain viewer would: the toolkit's layout of the line where an editor
// aligns it, its emoji in the colour font, its baseline where the renderer puts it.
QImage drawTextPage(const platform::GlyphTable& glyphs, const platform::Font& font,
                    const std::vector<std::string>& lines, const PageRenderer::View& view,
                    const QSize& device, double ratio) {
    QImage image(device, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(kPage);
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::TextAntialiasing);
    canvas.setPen(font.Color);
    canvas.setFont(glyphs.font());
    canvas.setLayoutDirection(Qt::LayoutDirectionAuto);
    for (int k = 0; k < view.lines && k < static_cast<int>(lines.size()); ++k) {
        const double top = std::round(k * view.lineStep * ratio) / ratio;
        QTextLayout layout(QString::fromStdString(lines[static_cast<std::size_t>(k)]),
                           glyphs.font());
        QTextOption option;
        option.setTextDirection(Qt::LayoutDirectionAuto);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        layout.setTextOption(option);
        platform::useColourEmoji(layout);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(100000);
        layout.endLayout();
        const double left = editorLine(glyphs.font(), layout.text(), view.width).left();
        layout.draw(&canvas, QPointF(left, top + glyphs.ascent() - line.ascent()));
    }
    return image;
}

// Pixels whose channels differ by more than 80 levels: ink in colour.
long colouredPixels(const QImage& image) {
    long n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
            const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
            n += hi - lo > 80 ? 1 : 0;
        }
    }
    return n;
}

TEST(ShapedLines, EachLineIsDrawnAsQPainterDrawsItWithinAntialiasing) {
    for (const ShapedSample& sample : kShapedSamples) {
        const std::vector<std::string> lines(3, utf8Of(sample.text));
        for (const int points : {10, 16}) {
            const platform::Font font = arial(points);
            const platform::GlyphTable glyphs = shapedTable(font, lines);
            for (const double ratio : {1.0, 2.0}) {
                PageRenderer renderer(glyphs, font, ratio);
                const Page page = compose(renderer, lines, 600, 120, 0, 1 - font.Height);
                const QImage reference =
                    plain(drawTextPage(glyphs, font, lines, page.view, page.image.size(), ratio));
                const InkDifference d = compareInk(plain(page.image), reference);
                ASSERT_GT(d.ink, 200) << sample.name;
                EXPECT_LE(d.farShare, 0.015) << sample.name << ", " << points << " pt at " << ratio;
                EXPECT_LE(d.mean, 3.0) << sample.name << ", " << points << " pt at " << ratio;
                // Emoji come in their colours, as many pixels of them as the toolkit draws.
                const long coloured = colouredPixels(plain(page.image));
                const long expected = colouredPixels(reference);
                EXPECT_GE(coloured, expected * 9 / 10) << sample.name << " at " << ratio;
                EXPECT_LE(coloured, expected * 11 / 10 + 5) << sample.name << " at " << ratio;
                if (std::string(sample.name) == "emoji") {
                    EXPECT_GT(expected, 100) << "the colour font draws the emoji";
                }
            }
        }
    }
}

// Emoji come from the colour font even where the text's font has glyphs of its own for them,
// as sharp at scale 2 as the colour font draws them itself; a character asked for as text, or
// one shown as text by default, keeps the text's font.
TEST(ShapedLines, EmojiComeInColourFromTheColourFont) {
    const QString& colour = platform::colourEmojiFamily();
    ASSERT_FALSE(colour.isEmpty()) << "a colour font of emoji is installed";
    platform::Font font(96);
    font.Name = QStringLiteral("DejaVu Sans");
    font.Height = -18;
    const struct {
        const char* name;
        QString line;
        bool emoji;
    } cases[] = {
        {"beyond the plane", QStringLiteral(u"\U0001F600"), true},
        {"of the plane", QStringLiteral(u"\u26A1"), true},
        {"with the emoji selector", QStringLiteral(u"\u2764\uFE0F"), true},
        {"with a skin tone", QStringLiteral(u"\U0001F44D\U0001F3FD"), true},
        {"joined", QStringLiteral(u"\U0001F469\u200D\U0001F692"), true},
        {"a flag", QStringLiteral(u"\U0001F1F7\U0001F1FA"), true},
        {"text by default", QStringLiteral(u"\u2764 \u263A"), false},
        {"with the text selector", QStringLiteral(u"\U0001F600\uFE0E"), false},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = {utf8Of(c.line)};
        const platform::GlyphTable glyphs = shapedTable(font, lines);
        for (const double ratio : {1.0, 2.0}) {
            PageRenderer renderer(glyphs, font, ratio);
            const Page page = compose(renderer, lines, 200, 40, 0, 1 - font.Height);
            const QImage drawn = plain(page.image);
            // The line drawn by the toolkit in the colour font, or in the text's own.
            QImage reference(page.image.size(), QImage::Format_RGB32);
            reference.setDevicePixelRatio(ratio);
            reference.fill(kPage);
            {
                QPainter canvas(&reference);
                canvas.setRenderHint(QPainter::TextAntialiasing);
                canvas.setPen(font.Color);
                QFont shown = glyphs.font();
                if (c.emoji) {
                    shown.setFamilies({colour, shown.family()});
                }
                canvas.setFont(shown);
                canvas.drawText(QPointF(0, glyphs.ascent()), c.line);
            }
            const long coloured = colouredPixels(drawn);
            const long expected = colouredPixels(plain(reference));
            if (c.emoji) {
                EXPECT_GT(expected, static_cast<long>(60 * ratio * ratio)) << c.name;
                EXPECT_GE(coloured, expected * 9 / 10) << c.name << " at " << ratio;
                EXPECT_LE(coloured, expected * 11 / 10 + 5) << c.name << " at " << ratio;
                const InkDifference d = compareInk(drawn, plain(reference));
                EXPECT_LE(d.farShare, 0.015) << c.name << " at " << ratio;
                EXPECT_LE(d.mean, 3.0) << c.name << " at " << ratio;
            } else {
                EXPECT_EQ(coloured, 0) << c.name << " at " << ratio;
                EXPECT_EQ(expected, 0) << c.name << " at " << ratio;
            }
        }
    }
}

// The shaped page at 90, 180 and 270 degrees is the upright page turned, pixel for pixel.
TEST(ShapedLines, TurnedPagesAreTheUprightPageTurned) {
    std::vector<std::string> lines;
    lines.reserve(12);
    for (int i = 0; i < 12; ++i) {
        lines.push_back(
            utf8Of(kShapedSamples[static_cast<std::size_t>(i) % std::size(kShapedSamples)].text));
    }
    for (const bool underline : {false, true}) {
        const platform::Font font = arial(11, underline);
        const platform::GlyphTable glyphs = shapedTable(font, lines);
        for (const double ratio : {1.0, 2.0}) {
            PageRenderer renderer(glyphs, font, ratio);
            const int step = 1 - font.Height;
            const QImage upright = plain(compose(renderer, lines, 420, 230, 0, step).image);
            const struct {
                int angle;
                int width;
                int height;
                qreal back;
            } turns[] = {{90, 230, 420, 90}, {180, 420, 230, 180}, {270, 230, 420, -90}};
            for (const auto& t : turns) {
                const QImage turned =
                    plain(compose(renderer, lines, t.width, t.height, t.angle, step).image);
                EXPECT_TRUE(turned.transformed(QTransform().rotate(t.back)) == upright)
                    << "angle " << t.angle << ", scale " << ratio << ", underline " << underline;
            }
        }
    }
}

// Shaped lines are laid out once and kept for the pages to come: a renderer that has drawn
// more of them than it keeps, moved a line at a time and turned to a page of another length,
// where lines read from the right end elsewhere, draws each page as a fresh renderer draws it.
TEST(ShapedLines, APageOfLinesLaidOutBeforeIsThePageOfAFreshRenderer) {
    std::vector<std::string> lines;
    for (int i = 0; i < 2600; ++i) {
        const QString& sample =
            kShapedSamples[static_cast<std::size_t>(i) % std::size(kShapedSamples)].text;
        lines.push_back(utf8Of(QString::number(i * 7919 % 100000) + u' ' + sample));
    }
    const platform::Font font = arial(10);
    const platform::GlyphTable glyphs = shapedTable(font, lines);
    const auto page = [&](PageRenderer& renderer, std::int64_t top, int angle) {
        PageRenderer::View view;
        view.width = angle == 90 ? 240 : 420;
        view.height = angle == 90 ? 360 : 240;
        view.angle = angle;
        view.lineStep = 1 - font.Height;
        view.lines = 240 / view.lineStep;
        view.top = top;
        view.stored = static_cast<std::int64_t>(lines.size());
        view.page = kPage;
        QImage image;
        renderer.compose(
            view,
            [&lines](std::int64_t i) {
                return std::string_view(lines[static_cast<std::size_t>(i)]);
            },
            image);
        return plain(image);
    };
    for (const double ratio : {1.0, 2.0}) {
        PageRenderer kept(glyphs, font, ratio);
        const int perPage = 240 / (1 - font.Height);
        for (std::int64_t top = 0; top + perPage < static_cast<std::int64_t>(lines.size());
             top += perPage) {
            page(kept, top, 0);
        }
        // Back to the first lines, long given back; then a line at a time, and turned.
        for (const std::int64_t top : {std::int64_t{0}, std::int64_t{1}, std::int64_t{2},
                                       std::int64_t{1300}, std::int64_t{1299}}) {
            for (const int angle : {0, 90}) {
                PageRenderer fresh(glyphs, font, ratio);
                EXPECT_TRUE(page(kept, top, angle) == page(fresh, top, angle))
                    << "top " << top << ", angle " << angle << ", scale " << ratio;
            }
        }
    }
}

// A line laid out on a worker thread, whose font engines are its own, has the glyphs of the
// line laid out here in the same order: glyphs that overlap blend alike wherever laid out.
TEST(ShapedLines, ALineLaidOutOnAWorkerIsTheLineLaidOutHere) {
    const platform::Font font = arial(10);
    std::vector<std::string> lines;
    for (const ShapedSample& sample : kShapedSamples) {
        lines.push_back(utf8Of(sample.text));
    }
    const platform::GlyphTable glyphs = shapedTable(font, lines);
    for (const std::string& line : lines) {
        const platform::ShapedGlyphs here =
            platform::shapeLine(line, glyphs.font(), 300, platform::readsFromRight(line));
        platform::ShapedGlyphs there;
        std::thread worker([&] {
            there = platform::shapeLine(line, glyphs.font(), 300, platform::readsFromRight(line));
        });
        worker.join();
        EXPECT_TRUE(here.faces == there.faces) << line;
        ASSERT_EQ(here.glyphs.size(), there.glyphs.size()) << line;
        for (std::size_t i = 0; i < here.glyphs.size(); ++i) {
            const auto& a = here.glyphs[i];
            const auto& b = there.glyphs[i];
            EXPECT_TRUE(a.face == b.face && a.index == b.index && a.x == b.x && a.rise == b.rise)
                << line << ", glyph " << i;
        }
        EXPECT_EQ(here.widthUnits, there.widthUnits) << line;
        EXPECT_EQ(here.start, there.start) << line;
    }
}

// Glyphs drawn at fractions of a pixel, by this page's renderer or by the toolkit, leave the
// marks of a shaped line where a fresh page puts them.
TEST(ShapedLines, MarksStayWhereTheyAreWhateverWasDrawnBefore) {
    platform::Font font(96);
    font.Name = QStringLiteral("DejaVu Sans");
    font.Height = -15;
    // Marks the font attaches by the points of its outlines.
    const std::vector<std::string> lines = {
        utf8Of(QStringLiteral(u"\u03D5\u0308 \u03C9\u0308 \u0444\u0308 \u03D5\u0308")),
        utf8Of(QStringLiteral(u"\u0463\u0301 \u03B8\u0308 \u0472\u0306"))};
    const platform::GlyphTable glyphs = shapedTable(font, lines);
    const auto fresh = [&] {
        PageRenderer renderer(glyphs, font, 1.0);
        return plain(compose(renderer, lines, 300, 60, 0, 20).image);
    };
    const QImage before = fresh();
    // The toolkit drawing the bases at a size of their own, each at three fractions.
    const auto drawAtFractions = [&] {
        QFont big(QStringLiteral("DejaVu Sans"));
        big.setPixelSize(37);
        const QRawFont raw = QRawFont::fromFont(big);
        QImage scratch(400, 60, QImage::Format_ARGB32_Premultiplied);
        scratch.fill(Qt::transparent);
        QPainter canvas(&scratch);
        canvas.setRenderHint(QPainter::TextAntialiasing);
        for (const double fraction : {0.25, 0.5, 0.75}) {
            const QList<quint32> indexes =
                raw.glyphIndexesForString(QStringLiteral(u"\u03D5\u03C9\u0444\u03B8\u0463\u0472"));
            for (qsizetype i = 0; i < indexes.size(); ++i) {
                QGlyphRun run;
                run.setRawFont(raw);
                run.setGlyphIndexes({indexes[i]});
                run.setPositions({QPointF(0, 40)});
                canvas.drawGlyphRun(QPointF(static_cast<double>(i) * 50 + fraction, 0), run);
            }
        }
    };
    const struct {
        const char* what;
        std::function<void()> draw;
    } cases[] = {{"the page was drawn", [] {}}, {"the toolkit drew text", drawAtFractions}};
    for (const auto& c : cases) {
        c.draw();
        EXPECT_TRUE(fresh() == before) << c.what;
    }
}

// The rightmost column with ink, in device pixels; -1 for none.
int rightmostInk(const QImage& image) {
    const QImage page = plain(image);
    int right = -1;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = page.width() - 1; x > right; --x) {
            if (qGray(page.pixel(x, y)) < 200) {
                right = x;
                break;
            }
        }
    }
    return right;
}

// The leftmost column with ink, in device pixels; the width for none.
int leftmostInk(const QImage& image) {
    const QImage page = plain(image);
    int left = page.width();
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < left; ++x) {
            if (qGray(page.pixel(x, y)) < 200) {
                left = x;
                break;
            }
        }
    }
    return left;
}

// A line whose first strong character is read from the right ends at the page's right edge,
// where an editor puts it, and the others start at its left; the turned pages follow the
// upright one (above).
TEST(ShapedLines, LinesReadFromTheRightAreAlignedRight) {
    const struct {
        const char* name;
        QString line;
        bool fromRight;
    } cases[] = {
        {"Hebrew", QStringLiteral(u"שלום עולם"), true},
        {"Arabic after digits", QStringLiteral(u"2024 مرحبا"), true},
        {"Hebrew with Russian", QStringLiteral(u"ספר и книга"), true},
        {"Russian with Hebrew", QStringLiteral(u"книга ספר"), false},
    };
    const platform::Font font = arial(12, true);
    for (const auto& c : cases) {
        const std::vector<std::string> lines = {utf8Of(c.line)};
        const platform::GlyphTable glyphs = shapedTable(font, lines);
        const QRectF editor = editorLine(glyphs.font(), c.line, 300);
        EXPECT_EQ(editor.left() > 100, c.fromRight) << c.name;
        for (const double ratio : {1.0, 2.0}) {
            PageRenderer renderer(glyphs, font, ratio);
            const QImage page = compose(renderer, lines, 300, 40, 0, 1 - font.Height).image;
            // The ink, underline included, spans the editor's box of the line.
            EXPECT_NEAR(rightmostInk(page), editor.right() * ratio, 2 * ratio) << c.name;
            EXPECT_NEAR(leftmostInk(page), editor.left() * ratio, 2 * ratio) << c.name;
        }
    }
}

// A display line that continues a paragraph reads in the paragraph's direction, as an editor
// lays out a wrapped paragraph, not in the direction of its own first strong character.
TEST(ShapedLines, AWrappedLineReadsInItsParagraphsDirection) {
    const struct {
        const char* name;
        QString first;
        QString continued;
        bool fromRight;
    } cases[] = {
        {"Russian quoting Hebrew", QStringLiteral(u"Письмо начиналось словами «"),
         QStringLiteral(u"שלום עולם» и кончалось"), false},
        {"Hebrew quoting Russian", QStringLiteral(u"ספר טוב מאוד"), QStringLiteral(u"книга и ספר"),
         true},
    };
    const platform::Font font = arial(12);
    for (const auto& c : cases) {
        const std::vector<std::string> lines = {utf8Of(c.first), utf8Of(c.continued)};
        const platform::GlyphTable glyphs = shapedTable(font, lines);
        for (const double ratio : {1.0, 2.0}) {
            PageRenderer renderer(glyphs, font, ratio);
            PageRenderer::View view;
            view.width = 300;
            view.height = 40;
            view.lineStep = 1 - font.Height;
            view.lines = 1;
            view.top = 1;
            view.stored = 2;
            view.page = kPage;
            QImage image;
            renderer.compose(
                view,
                [&](std::int64_t i) {
                    return std::string_view(lines[static_cast<std::size_t>(i)]);
                },
                image, [&](std::int64_t) { return std::string_view(lines[0]); });
            if (c.fromRight) {
                EXPECT_GT(rightmostInk(image), 290 * ratio) << c.name << " at " << ratio;
                EXPECT_GT(leftmostInk(image), 100 * ratio) << c.name << " at " << ratio;
            } else {
                EXPECT_LT(leftmostInk(image), 4 * ratio) << c.name << " at " << ratio;
                EXPECT_LT(rightmostInk(image), 250 * ratio) << c.name << " at " << ratio;
            }
        }
    }
}

// A text of shaped words wrapped at a width: no display line's shaped text is wider than the
// page, as the renderer draws it and as QPainter does, and none ends short: the next word
// would not have fitted.
TEST(ShapedLines, WrappedShapedLinesFitTheWidthAndNoneEndsShort) {
    QString paragraph;
    for (int i = 0; i < 24; ++i) {
        paragraph +=
            kShapedSamples[static_cast<std::size_t>(i) % std::size(kShapedSamples)].text + u' ';
    }
    const std::string text = utf8Of(paragraph) + "\n";
    const platform::Font font = arial(12);
    const platform::GlyphTable glyphs = shapedTable(font, {text});
    const QFontMetricsF metrics(glyphs.font());
    for (const int width : {150, 260, 410}) {
        const document::LineIndex index =
            document::wrapUtf8Text(text.data(), text.size(), glyphs.advances(),
                                   static_cast<std::uint64_t>(width) * document::kUnitsPerPixel, 2);
        ASSERT_GT(index.size(), 3) << width;
        std::vector<std::string> lines;
        for (std::int64_t i = 0; i + 1 < index.size(); ++i) {
            const std::uint64_t a = index.start(i);
            const std::uint64_t b = index.start(i + 1);
            lines.push_back(text.substr(a, b - a));
        }
        int widest = -1;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string shown = lines[i];
            while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\n')) {
                shown.pop_back();
            }
            PageRenderer renderer(glyphs, font, 2.0);
            const Page page = compose(renderer, {shown}, width + 40, 40, 0, 1 - font.Height);
            // Lines read from the right end at the page's edge: their ink is measured across.
            const int inkWidth = rightmostInk(page.image) + 1 - leftmostInk(page.image);
            widest = std::max(widest, inkWidth);
            EXPECT_LE(inkWidth, 2 * width + 3) << width << ": " << shown;
            const double drawn = metrics.horizontalAdvance(QString::fromStdString(shown));
            EXPECT_LE(drawn, width + 0.5) << width << ": " << shown;
            if (i + 1 < lines.size()) {
                const std::string& after = lines[i + 1];
                std::string longerLine = shown;
                longerLine += ' ';
                longerLine += after.substr(0, after.find(' '));
                const double longer = metrics.horizontalAdvance(QString::fromStdString(longerLine));
                EXPECT_GT(longer, width - 0.5) << width << ": " << longerLine;
            }
        }
        EXPECT_GT(widest, width) << "the longest line fills the page, at scale 2";
    }
}

} // namespace
} // namespace kvaros::render
