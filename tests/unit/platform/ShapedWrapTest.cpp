/*
 * Wraps long mixed-script paragraphs and measures the resulting lines a second time, independently
 * of the wrap. Each sample is repeated into one paragraph, and its characters are gathered into a
 * set that the glyph table is built from. The wrap works with that table's advances, and its line
 * index gives byte offsets into the UTF-8 text. The lines are cut out at those offsets and
 * measured with the same table, so both widths are in the same units and can be compared directly.
 */
#include <GlyphTable.h>
#include <ShapedLine.h>

#include <Shaping.h>
#include <Wrap.h>

#include <QString>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvaros::platform {
namespace {

// Paragraphs of one kind of line each: the wrap sums their words shaped alone, and the page
// shapes each display line whole.
struct MixedSample {
    const char* name;
    QString text;
};
const MixedSample kMixedSamples[] = {
    {"Arabic", QStringLiteral(u"مرحبا بالعالم، كيف حالك اليوم؟ السلام عليكم شكرا كتاب مدينة")},
    {"Hebrew and Russian",
     QStringLiteral(u"שלום עולם и привет, мир! ספר טוב «תודה» ירושלים, 1378")},
    {"Devanagari", QStringLiteral(u"नमस्ते दुनिया, क्षत्रिय और हिन्दी भारत पुस्तक «мост»")},
    {"emoji", QStringLiteral(u"Смайл \U0001F600, \U0001F44D и \U0001F389 в строке \U0001F30D!")},
    {"NFD Cyrillic", QStringLiteral(u"\u0438\u0306\u043E\u0433\u0443\u0440\u0442 "
                                    u"\u0435\u0308\u043B\u043A\u0430 \u0418\u0306 му\u0301ка")},
    {"Latin kerned at spaces", QStringLiteral(u"the AV To Year Paris \u0301 War You 1 1 Tv")},
    {"tabs", QStringLiteral(u"дом\tمرحبا\tкот שלום\t\tक्षत्रिय и\u0306 \U0001F600\tAV")},
    {"all of them",
     QStringLiteral(u"Дом مرحبا שלום नमस्ते \U0001F600 и\u0306од Му\u0301ка the AV, To.")},
};

// The width of a display line as the page draws it: shaped whole when it needs shaping,
// else the sum of its characters' advances.
std::uint64_t drawnWidth(const std::string& line, const GlyphTable& glyphs) {
    // Asked of the whole line, so one character that needs shaping sends its plain neighbours
    // through the text layout too.
    if (document::lineNeedsShaping(line.data(), line.size())) {
        QTextLayout layout(QString::fromStdString(line), glyphs.font());
        layOutShapedLine(layout);
        return shapedWidthUnits(layout);
    }
    std::uint64_t w = 0;
    // Decoded to code points first, as the advances are indexed by code point; a UTF-8 byte would
    // pick the wrong entry.
    for (const char32_t c : QString::fromStdString(line).toUcs4()) {
        w += glyphs.advances().wide->units[c];
    }
    return w;
}

// Drops the blanks a break leaves at the end, so "кот \n" is measured as "кот". Tabs stay and
// count towards the width.
std::string withoutEnd(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) {
        s.pop_back();
    }
    return s;
}

// Every display line of the wrap fits the width as the page lays it out whole, unless it is
// one word; and none ends short: with the next word it would not have fitted.
TEST(ShapedWrap, SummedWordsBreakWhereWholeLinesWould) {
    for (const MixedSample& sample : kMixedSamples) {
        QString paragraph;
        for (int i = 0; i < 30; ++i) {
            // Every seventh copy ends in a tab: of the 30 copies, those at i = 6, 13, 20 and 27.
            paragraph += sample.text + (i % 7 == 6 ? u'\t' : u' ');
        }
        const std::string text = paragraph.toUtf8().toStdString() + "\n";
        auto set = std::make_shared<document::CharacterSet>();
        // The newline is only in the text, not in the set; withoutEnd takes it off before a line
        // is measured.
        for (const char32_t c : paragraph.toUcs4()) {
            set->add(c);
        }
        for (const int pixels : {12, 21}) {
            QFont font(QStringLiteral("Arial"));
            font.setPixelSize(pixels);
            const GlyphTable glyphs(font, document::Encoding::Utf8, set);
            for (const int width : {97, 150, 237, 410, 800}) {
                const std::uint64_t units =
                    static_cast<std::uint64_t>(width) * document::kUnitsPerPixel;
                const document::LineIndex index =
                    document::wrapUtf8Text(text.data(), text.size(), glyphs.advances(), units, 1);
                const document::LineIndex many =
                    document::wrapUtf8Text(text.data(), text.size(), glyphs.advances(), units, 4);
                ASSERT_EQ(index.size(), many.size()) << sample.name;
                // The check for short lines needs three entries: with 2, k = 0 already fails k + 2
                // < 2 and nothing would be tested.
                ASSERT_GT(index.size(), 2) << sample.name << " at " << width;
                for (std::int64_t k = 0; k + 1 < index.size(); ++k) {
                    const auto a = static_cast<std::size_t>(index.start(k));
                    const auto b = static_cast<std::size_t>(index.start(k + 1));
                    const std::string shown = withoutEnd(text.substr(a, b - a));
                    const std::string where = std::string(sample.name) + ", " +
                                              std::to_string(pixels) + " px at " +
                                              std::to_string(width) + ": [" + shown + "]";
                    // A single word wider than the page has no space to break at, so it may exceed
                    // the width.
                    if (shown.find(' ') != std::string::npos) {
                        EXPECT_LE(drawnWidth(shown, glyphs), units) << where;
                    }
                    // The last pair of starts is left out, since that line may end at the newline
                    // and not for lack of room.
                    if (k + 2 < index.size()) {
                        const std::string after = text.substr(b);
                        // The line keeps its own trailing space here, so the next word joins it as
                        // in the paragraph. If no space follows, find gives npos and the rest of
                        // the text is taken.
                        const std::string longer =
                            text.substr(a, b - a) + after.substr(0, after.find(' '));
                        EXPECT_GT(drawnWidth(withoutEnd(longer), glyphs), units) << where;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace kvaros::platform
