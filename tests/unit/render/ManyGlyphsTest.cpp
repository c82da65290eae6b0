#include <CodePage.h>
#include <GlyphTable.h>
#include <PageRenderer.h>
#include <Shaping.h>

#include "RenderFixtures.h"

#include <QChar>
#include <QTransform>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kvaros::render {
namespace {

// The first `count` letters of the plane from U+00C0 on that are drawn glyph by glyph: Latin,
// Greek, Cyrillic and the scripts after them, up to the ideographs, most of which no font
// here has. (Shaped lines name glyphs, not characters: those the fonts lack share one.)
std::vector<char32_t> letters(std::size_t count) {
    std::vector<char32_t> out;
    for (char32_t c = 0xC0; c < 0x10000 && out.size() < count; ++c) {
        if (!QChar::isSurrogate(c) && QChar::isLetter(c) && !document::needsShaping(c)) {
            out.push_back(c);
        }
    }
    return out;
}

// Lines of `perLine` characters each, in UTF-8.
std::vector<std::string> utf8Lines(const std::vector<char32_t>& chars, std::size_t from,
                                   std::size_t count, std::size_t perLine) {
    std::vector<std::string> lines;
    for (std::size_t i = from; i < from + count && i < chars.size(); i += perLine) {
        const std::size_t n = std::min(perLine, std::min(from + count, chars.size()) - i);
        lines.push_back(
            QString::fromUcs4(chars.data() + i, static_cast<qsizetype>(n)).toUtf8().toStdString());
    }
    return lines;
}

platform::GlyphTable utf8Table(const platform::Font& font, const std::vector<char32_t>& chars) {
    auto set = std::make_shared<document::CharacterSet>();
    for (const char32_t c : chars) {
        set->add(c);
    }
    return platform::GlyphTable(font.toQFont(), document::Encoding::Utf8, std::move(set));
}

struct Turn {
    int angle;
    qreal back; // the turn that brings the page upright again
};
constexpr Turn kTurns[] = {{90, 90}, {180, 180}, {270, -90}};

// Pages that bring hundreds or thousands of characters the atlas has not seen: each glyph
// added may move the ones held before it, and the page must still show every one of them
// as a page composed from a warm atlas does, at every angle.
TEST(ManyGlyphs, APageOfManyNewCharactersIsComposedAsFromAWarmAtlas) {
    const struct {
        std::size_t characters;
        int points;
        std::size_t perLine;
        int side; // of the square page, in logical pixels
    } cases[] = {{300, 10, 30, 600}, {20000, 1, 200, 800}};
    for (const auto& c : cases) {
        const std::vector<char32_t> chars = letters(c.characters);
        ASSERT_EQ(chars.size(), c.characters);
        const std::vector<std::string> lines = utf8Lines(chars, 0, chars.size(), c.perLine);
        const platform::Font font = arial(c.points);
        const platform::GlyphTable glyphs = utf8Table(font, chars);
        const int step = 1 - font.Height;
        ASSERT_GE(c.side / step - 1, static_cast<int>(lines.size())) << "the page holds them all";
        PageRenderer renderer(glyphs, font);
        const QImage cold = plain(compose(renderer, lines, c.side, c.side, 0, step).image);
        ASSERT_GE(renderer.atlasGlyphs(), c.characters) << "every character is on the page";
        const QImage warm = plain(compose(renderer, lines, c.side, c.side, 0, step).image);
        EXPECT_TRUE(cold == warm) << c.characters << " characters";
        for (const Turn& t : kTurns) {
            PageRenderer fresh(glyphs, font);
            const QImage turned = plain(compose(fresh, lines, c.side, c.side, t.angle, step).image);
            EXPECT_TRUE(turned.transformed(QTransform().rotate(t.back)) == cold)
                << c.characters << " characters, angle " << t.angle;
        }
    }
}

// Paging turned left through thousands of characters at a large size: the atlas gives back
// old glyphs past its budget, holding no more than the budget and the page at hand, and the
// pages after it has done so are those a fresh atlas composes.
TEST(ManyGlyphs, TheAtlasStaysWithinItsBudgetAndPagesStayRight) {
    const std::vector<char32_t> chars = letters(2400);
    const platform::Font font = arial(72);
    const platform::GlyphTable glyphs = utf8Table(font, chars);
    const int step = 1 - font.Height;
    PageRenderer bounded(glyphs, font);
    constexpr std::size_t kPerPage = 120;
    std::size_t trimmedPages = 0;
    std::size_t before = 0;
    // Forward through the text, then back, as a reader pages back to where they were.
    std::vector<std::size_t> pages;
    for (std::size_t from = 0; from < chars.size(); from += kPerPage) {
        pages.push_back(from);
    }
    for (std::size_t k = pages.size(); k-- > 0;) {
        pages.push_back(pages[k]);
    }
    for (const std::size_t from : pages) {
        const std::vector<std::string> lines = utf8Lines(chars, from, kPerPage, 12);
        const QImage got = plain(compose(bounded, lines, 1400, 1900, 90, step).image);
        PageRenderer fresh(glyphs, font);
        const QImage want = plain(compose(fresh, lines, 1400, 1900, 90, step).image);
        ASSERT_TRUE(got == want) << "page from character " << from;
        EXPECT_LE(bounded.atlasBytes(), bounded.atlasBudget() + fresh.atlasBytes())
            << "page from character " << from;
        if (bounded.atlasBytes() < before) {
            ++trimmedPages;
        }
        before = bounded.atlasBytes();
    }
    EXPECT_GT(trimmedPages, 0u) << "the run never reached the budget";
}

// A code page's bytes are looked up through slots kept between pages: once the atlas has
// given slots back, the bytes must find their glyphs again, not the slots' new owners.
TEST(ManyGlyphs, BytesFindTheirGlyphsAgainAfterTheAtlasGaveSlotsBack) {
    const platform::Font font = arial(40);
    const platform::GlyphTable glyphs(font.toQFont());
    const int step = 1 - font.Height;
    PageRenderer tight(glyphs, font, 1.0, std::size_t{96} * 1024);
    for (int page = 0; page < 12; ++page) {
        // Each page a different run of the code page's letters, some shared with the last.
        std::vector<std::string> lines;
        for (int k = 0; k < 3; ++k) {
            std::string line;
            for (int i = 0; i < 10; ++i) {
                line += static_cast<char>(0xC0 + (page * 7 + k * 10 + i) % 64);
            }
            lines.push_back(line);
        }
        const QImage got = plain(compose(tight, lines, 700, 260, 0, step).image);
        PageRenderer fresh(glyphs, font);
        EXPECT_TRUE(got == plain(compose(fresh, lines, 700, 260, 0, step).image))
            << "page " << page;
    }
}

} // namespace
} // namespace kvaros::render
