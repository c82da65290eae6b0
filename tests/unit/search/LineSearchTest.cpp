/*
 * Runs hand-written texts and ranges through the line-by-line search and through the faster
 * downward or upward search, and expects the same line from each. Every table case builds a
 * wrapped store, prepares its term with the Windows-1251 fold, then searches with default options
 * and again with tiny chunks. Two separate tests cover ranges that run against the direction of
 * the search, and a store that is wrapped again between searches.
 */
#include "SearchFixtures.h"

#include <LineSearch.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kvaros::search {
namespace {

using testing::cp1251Fold;
using testing::makeStore;

// 100 lines "line N", with the word "needle" added to lines 5, 20 and 60.
std::string hundredLines() {
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "line " + std::to_string(i);
        if (i == 5 || i == 20 || i == 60) {
            // The capital N means a search for "needle" matches only if the bytes of the line are
            // folded too, not just the term.
            text += " Needle";
        }
        text += "\n";
    }
    return text;
}

// "abcdefghij" then "klmno": ten one-unit characters fit a width of ten.
const std::string kWrapped = "abcdefghijklmno";
// Line 0 holds 4094 bytes, then "xyz": the "z" is its 4097th byte.
const std::string kLong = std::string(4094, 'a') + "xyz\nxyz";

enum class Dir { Down, Up };

struct SearchCase {
    const char* name;
    std::string text;
    std::string rawTerm;
    Dir dir;
    std::int64_t first;
    std::int64_t last;
    std::optional<std::int64_t> expected;
    std::uint32_t advance = 0;
    std::uint64_t width = 0;
};

class LineSearchCases : public ::testing::TestWithParam<SearchCase> {};

TEST_P(LineSearchCases, EverySearchGivesTheExpectedLine) {
    const SearchCase& c = GetParam();
    const document::TextStore store = makeStore(c.text, c.advance, c.width);
    const CaseFold fold = cp1251Fold();
    // The searches expect a term that is already trimmed and upper-cased, so this has to come
    // first. A term of blanks only becomes empty here and must then find nothing.
    const std::string term = prepareTerm(c.rawTerm, fold);
    // This search is given no direction; it follows from the order of first and last, so the same
    // call serves both kinds of case.
    EXPECT_EQ(findLineByLine(store, fold, term, c.first, c.last), c.expected) << "line by line";
    // Tiny chunks on several threads put chunk edges inside the term and the lines.
    const ScanOptions tiny{3, 2, 5};
    if (c.dir == Dir::Down) {
        EXPECT_EQ(findDown(store, fold, term, c.first, c.last), c.expected) << "down";
        EXPECT_EQ(findDown(store, fold, term, c.first, c.last, tiny), c.expected) << "down, tiny";
    } else {
        EXPECT_EQ(findUp(store, fold, term, c.first, c.last), c.expected) << "up";
        EXPECT_EQ(findUp(store, fold, term, c.first, c.last, tiny), c.expected) << "up, tiny";
    }
}

// With matches on 5, 20 and 60, starting one line past a match must skip it: down from 21 gives
// 60, up from 19 gives 5, and up from 4 gives nothing.
const std::string kHundred = hundredLines();

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSearchCases,
    ::testing::Values(
        SearchCase{"EmptyTerm", "abc\n", "", Dir::Down, 0, 1, std::nullopt},
        SearchCase{"BlankTerm", "a b\n \t \n", " \t ", Dir::Down, 0, 2, std::nullopt},
        SearchCase{"EmptyStoreDown", "", "a", Dir::Down, 0, 0, std::nullopt},
        SearchCase{"EmptyStoreUp", "", "a", Dir::Up, 0, 0, std::nullopt},
        // Up from line 0 starts at line -1: nothing is there.
        SearchCase{"UpFromLineZero", "needle\n", "needle", Dir::Up, -1, -1, std::nullopt},
        SearchCase{"DownToLineCount", "a\nb\nneedle", "needle", Dir::Down, 1, 3, 2},
        SearchCase{"DownToLineCountFinalEnd", "a\nb\nneedle\n", "needle", Dir::Down, 1, 3, 2},
        SearchCase{"OnlyOnItsLine", "one\ntwo\nthree\n", "two", Dir::Down, 0, 2, 1},
        SearchCase{"RangeStartsPastIt", "one\ntwo\nthree\n", "two", Dir::Down, 2, 3, std::nullopt},
        SearchCase{"UpReachesIt", "one\ntwo\nthree\n", "two", Dir::Up, 2, 0, 1},
        SearchCase{"UpStopsAboveIt", "one\ntwo\nthree\n", "two", Dir::Up, 0, 0, std::nullopt},
        SearchCase{"HundredDownFrom11", kHundred, "needle", Dir::Down, 11, 100, 20},
        SearchCase{"HundredDownFrom21", kHundred, "needle", Dir::Down, 21, 100, 60},
        SearchCase{"HundredDownFrom61", kHundred, "needle", Dir::Down, 61, 100, std::nullopt},
        SearchCase{"HundredUpFrom59", kHundred, "needle", Dir::Up, 59, 0, 20},
        SearchCase{"HundredUpFrom19", kHundred, "needle", Dir::Up, 19, 0, 5},
        SearchCase{"HundredUpFrom4", kHundred, "needle", Dir::Up, 4, 0, std::nullopt},
        SearchCase{"InsideWord", "xxx\nxABCx\n", "abc", Dir::Down, 0, 2, 1},
        SearchCase{"TermTrimmed", "xABCx", "  aBc\t", Dir::Down, 0, 1, 0},
        SearchCase{"LeadingSpacesOfLineKept", "a\n   b", "   B", Dir::Down, 0, 2, 1},
        // "Привет МИР" found by "мир" and by "ПРИВЕТ".
        SearchCase{"CyrillicLowerFindsUpper", "\xCF\xF0\xE8\xE2\xE5\xF2 \xCC\xC8\xD0",
                   "\xEC\xE8\xF0", Dir::Down, 0, 1, 0},
        SearchCase{"CyrillicUpperFindsLower", "x\n\xCF\xF0\xE8\xE2\xE5\xF2 \xCC\xC8\xD0",
                   "\xCF\xD0\xC8\xC2\xC5\xD2", Dir::Up, 1, 0, 1},
        // "ёлка" by "ЁЛКА", "ЁЖ" by "ёж"; "е" is another letter than "ё".
        SearchCase{"YoLowerByUpper", "\xB8\xEB\xEA\xE0", "\xA8\xCB\xCA\xC0", Dir::Down, 0, 0, 0},
        SearchCase{"YoUpperByLower", "\xA8\xC6", "\xB8\xE6", Dir::Down, 0, 0, 0},
        SearchCase{"YeIsNotYo", "\xB8\xE6", "\xE5\xE6", Dir::Down, 0, 0, std::nullopt},
        SearchCase{"SerbianLje",
                   "\x9A"
                   "a",
                   "\x8A"
                   "A",
                   Dir::Down, 0, 0, 0},
        SearchCase{"AcrossSoftWrap", kWrapped, "jk", Dir::Down, 0, 2, std::nullopt, 1, 10},
        SearchCase{"BeforeSoftWrap", kWrapped, "ij", Dir::Down, 0, 2, 0, 1, 10},
        SearchCase{"AfterSoftWrap", kWrapped, "kl", Dir::Up, 2, 0, 1, 1, 10},
        SearchCase{"AcrossCrLf", "abc\r\ndef", "cd", Dir::Down, 0, 2, std::nullopt},
        SearchCase{"AcrossLoneCr", "abc\rdef", "cd", Dir::Up, 2, 0, std::nullopt},
        SearchCase{"HoldingLineEnd", "abc\r\ndef", "c\r\nd", Dir::Down, 0, 2, std::nullopt},
        SearchCase{"EndsAtCap", kLong, "axy", Dir::Down, 0, 1, 0},
        SearchCase{"PastCapDown", kLong, "xyz", Dir::Down, 0, 1, 1},
        SearchCase{"PastCapUp", kLong, "xyz", Dir::Up, 0, 0, std::nullopt},
        SearchCase{"PastCapUpFromBelow", kLong, "xyz", Dir::Up, 1, 0, 1}),
    [](const ::testing::TestParamInfo<SearchCase>& param) { return param.param.name; });

// A range the wrong way round holds no line, even one that would match.
TEST(LineSearchRanges, ReversedRangesAreEmpty) {
    const document::TextStore store = makeStore("needle\nneedle\n");
    const CaseFold fold = cp1251Fold();
    EXPECT_EQ(findDown(store, fold, "NEEDLE", 1, 0), std::nullopt);
    EXPECT_EQ(findUp(store, fold, "NEEDLE", 0, 1), std::nullopt);
    EXPECT_EQ(findUp(store, fold, "NEEDLE", -1, 0), std::nullopt);
    EXPECT_EQ(findLineByLine(store, fold, "NEEDLE", 1, 0), 1);
}

// The search follows the store: a new width moves the line a match is on.
TEST(LineSearchRanges, FollowsTheCurrentWrap) {
    document::TextStore store = makeStore("aaaa bbbb cccc", 1, 100);
    const CaseFold fold = cp1251Fold();
    EXPECT_EQ(findDown(store, fold, "CCCC", 0, 3), 0);
    store.setLayout(testing::uniformAdvances(1), 5);
    store.wrap();
    EXPECT_EQ(findDown(store, fold, "CCCC", 0, 3), 2);
    EXPECT_EQ(findUp(store, fold, "BBBB", 3, 0), 1);
}

} // namespace
} // namespace kvaros::search
