#include <Utf8Search.h>

#include "SearchFixtures.h"

#include <gtest/gtest.h>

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
// many, with segments small enough to cut matches.
TEST(Utf8Search, AgreesWithTheLineByLineDefinition) {
    std::mt19937 rng(20261218);
    // The first sixteen make the terms; the marks compose with the letters before them.
    static const std::string pieces[] = {"ё", "Ё",      "е",  "а",    "А", "σ", "ς",     "Σ",
                                         "a", "A",      " ",  "—",    "ß", "й", "и",     "\u0306",
                                         "ẞ", "\u0308", "\n", "\r\n", "K", "k", "\u0323"};
    for (int round = 0; round < 120; ++round) {
        std::string text;
        const std::size_t size = rng() % 4000;
        while (text.size() < size) {
            text += pieces[rng() % std::size(pieces)];
        }
        const TextStore store = storeOf(text, rng() % 20);
        const std::int64_t count = store.lineCount();
        for (int q = 0; q < 10; ++q) {
            std::string term;
            const std::size_t n = 1 + rng() % 3;
            for (std::size_t k = 0; k < n; ++k) {
                term += pieces[rng() % 16];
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

} // namespace
} // namespace kvaros::search
