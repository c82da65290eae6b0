#include <Utf8Search.h>

#include "SearchFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <random>
#include <string>
#include <vector>

namespace kvaros::search {
namespace {

using document::TextStore;
using testing::libraryFold;

TextStore storeOf(const std::string& text, std::uint64_t width = std::uint64_t{1} << 40) {
    TextStore store;
    store.setThreadCount(1);
    store.setText(document::TextBuffer::fromBytes(text.data(), text.size()),
                  document::Encoding::Utf8);
    document::AdvanceTable advances;
    advances.units.fill(1);
    auto wide = std::make_shared<document::WideAdvances>();
    std::fill(wide->units.begin(), wide->units.end(), 1u);
    wide->max = 1;
    advances.wide = wide;
    store.setLayout(advances, width);
    store.wrap();
    return store;
}

std::optional<std::int64_t> down(const TextStore& store, const std::string& term) {
    const std::u16string t = prepareUtf8Term(term, libraryFold());
    return findDownUtf8(store, libraryFold(), t, 0, store.lineCount());
}

std::optional<std::int64_t> up(const TextStore& store, const std::string& term) {
    const std::u16string t = prepareUtf8Term(term, libraryFold());
    return findUpUtf8(store, libraryFold(), t, store.lineCount() - 1, 0);
}

TEST(Utf8Search, FindsWithoutRegardToCaseInEveryScript) {
    const std::string text = "первая строка\n"       // 0
                             "ЁЛКА и Ёж\n"           // 1
                             "ΣΟΦΙΑ и σοφός\n"       // 2
                             "Die STRAẞE ist lang\n" // 3
                             "Hello, World — №5\n"   // 4
                             "Kelvin: 300 K\n";      // 5 (the sign U+212A)
    const TextStore store = storeOf(text);
    struct Case {
        const char* term;
        std::optional<std::int64_t> line;
    };
    const std::vector<Case> cases = {
        {"ёлка", 1},        {"ЁЖ", 1},
        {"σοφια", 2},       {"ΣΟΦΌΣ", 2},
        {"straße", 3},      {"world", 4},
        {"— №5", 4},        {"k", 5},
        {"  СТРОКА  ", 0},  {"строкаЁ", std::nullopt},
        {"", std::nullopt}, {"zzz", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(down(store, c.term), c.line) << c.term;
    }
}

TEST(Utf8Search, AMatchStaysWithinOneDisplayLineAndTheCap) {
    // "ab" across a soft break does not count; neither does a match past 4096 characters.
    const TextStore wrapped = storeOf("ёёa bёё", 3);
    EXPECT_EQ(down(wrapped, "a b"), std::nullopt);
    EXPECT_EQ(down(wrapped, "ёё"), 0);
    std::string longLine;
    for (std::size_t i = 0; i < TextStore::kMaxLineText - 1; ++i) {
        longLine += "ж";
    }
    const TextStore capped = storeOf(longLine + "ЯЯ\nяя");
    EXPECT_EQ(down(capped, "яя"), 1);
    EXPECT_EQ(down(capped, "жя"), 0);
}

// A term and a line match when they match composed: each spelling finds the other, with case
// folded as before, in any script.
TEST(Utf8Search, FindsEveryCanonicalSpelling) {
    struct Spelling {
        const char* composed;
        const char* decomposed;
    };
    const std::vector<Spelling> spellings = {
        {"йогурт", "и\u0306огурт"},   {"ёлка", "е\u0308лка"},
        {"café", "cafe\u0301"},       {"Ångström", "A\u030Angstro\u0308m"},
        {"Việt", "Vie\u0323\u0302t"}, {"Việt", "Viê\u0323t"},
        {"άλφα", "α\u0301λφα"},
    };
    for (const auto& [one, other] : spellings) {
        for (const auto& [line, term] : {std::pair(one, other), std::pair(other, one)}) {
            const TextStore store = storeOf(std::string("начало\nи тут ") + line + " конец\n");
            EXPECT_EQ(down(store, term), 1) << term << " in " << line;
        }
    }
    const TextStore decomposed = storeOf("ЁЛКА\nи\u0306огурт\n");
    EXPECT_EQ(down(decomposed, "ЙОГУРТ"), 1);
    EXPECT_EQ(down(decomposed, "Е\u0308ЛКА"), 0);
    // A letter that composes with its mark is another letter: «и» is not in «й».
    EXPECT_EQ(down(decomposed, "иог"), std::nullopt);
    EXPECT_EQ(down(storeOf("зде\u0301сь\n"), "здесь"), std::nullopt);
    EXPECT_EQ(down(storeOf("зде\u0301сь\n"), "е\u0301"), 0);
}

// Right-to-left lines are searched in stored order, composed as any other: the hamza above
// the alef written apart, and the Hebrew shin's dot as a presentation form, which composing
// takes apart.
TEST(Utf8Search, FindsRightToLeftTermsInTheirLine) {
    const TextStore store = storeOf("строка\nمرحبا بالعالم\n\u0627\u0654هلا\nשלום עולם\n"
                                    "\uFB2Aלום\nend\n");
    struct Case {
        const char* term;
        std::optional<std::int64_t> line;
    };
    const std::vector<Case> cases = {
        {"بالعالم", 1},    {"أهلا", 2},    {"עולם", 3},
        {"ש\u05C1לום", 4}, {"\uFB2Aל", 4}, {"עולמ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(down(store, c.term), c.line) << c.term;
    }
}

// A character beyond the plane is itself: it finds only itself (or its other case), and
// never another such character, a replacement character, or its neighbours in code.
TEST(Utf8Search, ComparesCharactersBeyondThePlaneExactly) {
    // Each term below is found in the line named beside it, or nowhere.
    const std::vector<std::string> lines = {
        "первая строка",
        "смайл 🎉 тут",
        "и вот 😀 здесь",
        "ключ 𝄞 скрипичный",
        "иероглиф 𠀀",
        "𠀁 другой",
        "\uD7FF и \uE000",
        "замена \uFFFD",
        "края \U00010000 и \U0010FFFF",
        "семья 👨\u200D👩\u200D👦",
        "семья 👨\u200D👩\u200D👧",
        "флаг 🏳",
        "флаг 🏴\uFE0F",
        "йогурт 🍒",
        "и\u0306огурт 🍓 и\u0306🍋",
        "дезерет 𐐔𐐯𐑅𐐨𐑉𐐯𐐻",
        "осейдж 𐓏𐓘𐓻𐓘𐓻𐓟",
        "адлам 𞤀𞤣𞤤𞤢𞤥",
        "варанг 𑢹𑣟𑣏",
    };
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    const TextStore store = storeOf(text);
    struct Case {
        const char* term;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"😀", "и вот 😀 здесь"},
        {"🙂", nullptr},
        {"вот 😀 зд", "и вот 😀 здесь"},
        {"𝄞", "ключ 𝄞 скрипичный"},
        {"𝄟", nullptr},
        {"𠀁", "𠀁 другой"},
        {"иероглиф 𠀁", nullptr},
        {"\uD7FF", "\uD7FF и \uE000"},
        {"\uE000", "\uD7FF и \uE000"},
        {"\uFFFD", "замена \uFFFD"},
        {"\U00010000", "края \U00010000 и \U0010FFFF"},
        {"\U00010001", nullptr},
        {"\U0010FFFF", "края \U00010000 и \U0010FFFF"},
        {"\U0010FFFE", nullptr},
        {"👨\u200D👩\u200D👧", "семья 👨\u200D👩\u200D👧"},
        {"👩\u200D👦", "семья 👨\u200D👩\u200D👦"},
        {"👨\u200D👨", nullptr},
        {"🏴\uFE0F", "флаг 🏴\uFE0F"},
        {"🏳\uFE0F", nullptr},
        {"йогурт 🍓", "и\u0306огурт 🍓 и\u0306🍋"},
        {"ЙОГУРТ 🍋", nullptr},
        {"й🍋", "и\u0306огурт 🍓 и\u0306🍋"},
        {"и\u0306огурт 🍒", "йогурт 🍒"},
        {"𐐼𐐯𐑅𐐨𐑉𐐯𐐻", "дезерет 𐐔𐐯𐑅𐐨𐑉𐐯𐐻"},
        {"𐐔𐐇𐐝𐐀𐐡𐐇𐐓", "дезерет 𐐔𐐯𐑅𐐨𐑉𐐯𐐻"},
        {"ДЕЗЕРЕТ 𐐔𐐯𐑅", "дезерет 𐐔𐐯𐑅𐐨𐑉𐐯𐐻"},
        {"𐐔𐐯𐑅𐐨𐑉𐐯𐐯", nullptr},
        {"𐓷𐒰𐓓𐒰𐓓𐒷", "осейдж 𐓏𐓘𐓻𐓘𐓻𐓟"},
        {"𞤢𞤁𞤂𞤀𞤃", "адлам 𞤀𞤣𞤤𞤢𞤥"},
        {"𑢹𑢿𑢯", "варанг 𑢹𑣟𑣏"},
    };
    for (const auto& c : cases) {
        std::optional<std::int64_t> line;
        if (c.line != nullptr) {
            line = std::find(lines.begin(), lines.end(), c.line) - lines.begin();
        }
        EXPECT_EQ(down(store, c.term), line) << c.term;
        EXPECT_EQ(up(store, c.term), line) << c.term;
    }
}

// A character beyond the plane at either end of a display line belongs to that line alone:
// each character is as wide as any other here, so a width of three breaks after three.
TEST(Utf8Search, BeyondThePlaneAtADisplayLineEdge) {
    const TextStore wrapped = storeOf("a🎉b😀cd\n", 3);
    ASSERT_EQ(wrapped.lineCount(), 2);
    ASSERT_EQ(down(wrapped, "cd"), 1);
    EXPECT_EQ(down(wrapped, "a🎉b"), 0);
    EXPECT_EQ(down(wrapped, "😀"), 1);
    EXPECT_EQ(up(wrapped, "😀"), 1);
    EXPECT_EQ(down(wrapped, "😀cd"), 1);
    EXPECT_EQ(down(wrapped, "b😀"), std::nullopt);
    EXPECT_EQ(down(wrapped, "🎉"), 0);
    EXPECT_EQ(up(wrapped, "🎉b"), 0);
    const TextStore ending = storeOf("xy🎉😀z\n", 3);
    ASSERT_EQ(ending.lineCount(), 2);
    EXPECT_EQ(down(ending, "😀"), 1);
    EXPECT_EQ(down(ending, "🎉😀"), std::nullopt);
    EXPECT_EQ(up(ending, "y🎉"), 0);
    // The cap counts a character beyond the plane once.
    std::string capped;
    for (std::size_t i = 0; i < TextStore::kMaxLineText - 1; ++i) {
        capped += "😀";
    }
    const TextStore full = storeOf(capped + "🎉🎉\n🎉\n");
    EXPECT_EQ(down(full, "😀🎉"), 0);
    EXPECT_EQ(down(full, "🎉🎉"), std::nullopt);
    EXPECT_EQ(down(full, "🎉"), 0);
    EXPECT_EQ(down(full, capped + "🎉"), 0);
}

// Characters beyond the plane are found as themselves, by the fast search and line by line,
// in both directions: never as the replacement character, nor one for another.
TEST(Utf8Search, FindsCharactersBeyondThePlaneAsThemselves) {
    const TextStore store = storeOf("\U000C64DB\uFFFD\n"              // 0
                                    "\uFFFD\U0001F600 улыбка\n"       // 1
                                    "смайл \U0001F601\n"              // 2
                                    "смайл \U0001F600 и \U0001D11E\n" // 3
                                    "\uFFFD\uFFFD\n");                // 4
    struct Case {
        const char* term;
        std::optional<std::int64_t> down;
        std::optional<std::int64_t> up;
    };
    const std::vector<Case> cases = {
        {"\uFFFD\uFFFD", 4, 4},
        {"\U0001F600", 1, 3},
        {"\U0001F600 у", 1, 1},
        {"Смайл \U0001F600", 3, 3},
        {"\U0001F601", 2, 2},
        {"\U0001D11E", 3, 3},
        {"\uFFFD\U0001F601", std::nullopt, std::nullopt},
        {"\uFFFD улыбка", std::nullopt, std::nullopt},
    };
    const std::int64_t last = store.lineCount();
    ScanOptions small;
    small.threads = 1;
    small.headBytes = 3;
    small.chunkBytes = 5;
    for (const auto& c : cases) {
        const std::u16string t = prepareUtf8Term(c.term, libraryFold());
        EXPECT_EQ(findDownUtf8(store, libraryFold(), t, 0, last, small), c.down) << c.term;
        EXPECT_EQ(findLineByLineUtf8(store, libraryFold(), t, 0, last), c.down) << c.term;
        EXPECT_EQ(findUpUtf8(store, libraryFold(), t, last, 0, small), c.up) << c.term;
        EXPECT_EQ(findLineByLineUtf8(store, libraryFold(), t, last, 0), c.up) << c.term;
    }
}

TEST(Utf8Search, ACompositionNeverSpansDisplayLines) {
    // At a width of four the first word breaks between «и» and its breve: only the last line
    // holds «й».
    const TextStore wrapped = storeOf("аааи\u0306ббб\nжи\u0306\n", 4);
    ASSERT_EQ(down(wrapped, "бб"), 1);
    ASSERT_EQ(down(wrapped, "ж"), 2);
    EXPECT_EQ(down(wrapped, "й"), 2);
    EXPECT_EQ(down(wrapped, "аааи"), 0);
}

// The fast search must give the line-by-line answer, in both directions, on one thread and on
// many, with segments small enough to cut matches. The first termPieces of pieces make the
// terms.
void agreeOn(const std::vector<std::string>& pieces, std::size_t termPieces, unsigned seed) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 120; ++round) {
        std::string text;
        const std::size_t size = rng() % 4000;
        while (text.size() < size) {
            text += pieces[rng() % pieces.size()];
        }
        const TextStore store = storeOf(text, rng() % 20);
        const std::int64_t count = store.lineCount();
        for (int q = 0; q < 10; ++q) {
            std::string term;
            const std::size_t n = 1 + rng() % 3;
            for (std::size_t k = 0; k < n; ++k) {
                term += pieces[rng() % termPieces];
            }
            const std::u16string t = prepareUtf8Term(term, libraryFold());
            const std::int64_t a =
                static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(count + 2)) - 1;
            const std::int64_t b =
                static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(count + 2)) - 1;
            const ScanOptions small{static_cast<unsigned>(1 + rng() % 4), 1 + rng() % 64,
                                    1 + rng() % 256};
            const auto lo = std::min(a, b);
            const auto hi = std::max(a, b);
            EXPECT_EQ(findDownUtf8(store, libraryFold(), t, lo, hi, small),
                      findLineByLineUtf8(store, libraryFold(), t, lo, hi))
                << "round " << round << " term " << term;
            EXPECT_EQ(findUpUtf8(store, libraryFold(), t, hi, lo, small),
                      findLineByLineUtf8(store, libraryFold(), t, hi, lo))
                << "round " << round << " term " << term;
        }
    }
}

TEST(Utf8Search, AgreesWithTheLineByLineDefinition) {
    // The marks compose with the letters before them.
    agreeOn({"ё", "Ё", "е", "а",      "А", "σ",      "ς",  "Σ",    "a", "A", " ",     "—",
             "ß", "й", "и", "\u0306", "ẞ", "\u0308", "\n", "\r\n", "K", "k", "\u0323"},
            16, 20261218);
}

// The same beyond the plane: emoji and their joiner, the two cases of Deseret, a musical
// note that composing takes apart into a note and its stem, which joins what is before it,
// and an ideograph of compatibility that is one of the plane's in any text composed.
TEST(Utf8Search, AgreesWithTheLineByLineDefinitionBeyondThePlane) {
    agreeOn({"😀", "🎉", "\u200D", "𐐀", "𐐨", "\U0001D15E", "\U0001D157", "\U0001D165", "丽",
             "\U0002F800", "е", "\u0308", "\uFFFD", "\U0001F601", "\n", " ", "\r\n"},
            14, 20261219);
}

} // namespace
} // namespace kvaros::search
