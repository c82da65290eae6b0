#include "SearchFixtures.h"

#include <TermScanner.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kvaros::search {
namespace {

// The identity fold, except that 'q' and `group` byte values from 0x80 on fold to 'Q' too:
// with more than four values in all, 'Q' is no anchor for the vector compares.
CaseFold foldWithGroup(unsigned group) {
    CaseFold fold = CaseFold::identity();
    fold.upper['q'] = 'Q';
    for (unsigned i = 0; i < group; ++i) {
        fold.upper[0x80 + i] = 'Q';
    }
    return fold;
}

std::size_t bruteFirst(const CaseFold& f, const std::string& s, const std::string& t,
                       std::size_t from, std::size_t to) {
    for (std::size_t p = from; p < to; ++p) {
        bool all = true;
        for (std::size_t j = 0; j < t.size() && all; ++j) {
            all = f(static_cast<unsigned char>(s[p + j])) == static_cast<unsigned char>(t[j]);
        }
        if (all) {
            return p;
        }
    }
    return TermScanner::npos;
}

std::size_t bruteLast(const CaseFold& f, const std::string& s, const std::string& t,
                      std::size_t from, std::size_t to) {
    for (std::size_t p = to; p > from; --p) {
        if (bruteFirst(f, s, t, p - 1, p) != TermScanner::npos) {
            return p - 1;
        }
    }
    return TermScanner::npos;
}

class TermScannerGroups : public ::testing::TestWithParam<unsigned> {};

// Every window of starts, in both directions, against a byte-by-byte search: windows begin
// and end at every place relative to the 32-byte steps.
TEST_P(TermScannerGroups, FindsWhatAByteByByteSearchFinds) {
    const unsigned group = GetParam();
    const CaseFold fold = foldWithGroup(group);
    const unsigned seed = 1234 + group;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::string alphabet = "qQxXy";
    for (unsigned i = 0; i < group; ++i) {
        alphabet += static_cast<char>(0x80 + i);
    }
    std::string text(300, ' ');
    for (char& c : text) {
        c = alphabet[rng() % alphabet.size()];
    }
    const std::vector<std::string> terms = {"Q",
                                            "QX",
                                            "XQ",
                                            "QQY",
                                            "YX",
                                            std::string(40, 'Q'),
                                            "XQXQXQXQXQXQXQXQXQXQXQXQXQXQXQXQXQXQX"};
    for (const std::string& term : terms) {
        const TermScanner scanner(fold, term);
        ASSERT_TRUE(scanner.possible());
        const std::size_t starts = text.size() - term.size() + 1;
        for (int k = 0; k < 400; ++k) {
            std::size_t from = rng() % (starts + 1);
            std::size_t to = rng() % (starts + 1);
            if (from > to) {
                std::swap(from, to);
            }
            ASSERT_EQ(scanner.findFirst(text.data(), from, to),
                      bruteFirst(fold, text, term, from, to))
                << term << " [" << from << ", " << to << ")";
            ASSERT_EQ(scanner.findLast(text.data(), from, to),
                      bruteLast(fold, text, term, from, to))
                << term << " [" << from << ", " << to << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GroupSizes, TermScannerGroups, ::testing::Values(0u, 1u, 2u, 3u, 5u, 60u));

TEST(TermScanner, ATermNoByteFoldsToIsImpossible) {
    const CaseFold fold = testing::cp1251Fold();
    EXPECT_FALSE(TermScanner(fold, "").possible());
    // Lower-case letters are nobody's upper case.
    EXPECT_FALSE(TermScanner(fold, "Ab").possible());
    EXPECT_TRUE(TermScanner(fold, "AB").possible());
}

// Spaces and common vowels are poor anchors: each would stop the scan at every other word.
TEST(TermScanner, AnchorsAvoidSpacesAndCommonLetters) {
    const CaseFold fold = testing::cp1251Fold();
    const TermScanner latin(fold, "E A Z");
    ASSERT_EQ(latin.anchorCount(), 2u);
    EXPECT_EQ(latin.anchor(0).pos, 4u);
    const TermScanner russian(fold, "\xCE\xCE\xD9"); // "ООЩ"
    EXPECT_EQ(russian.anchor(0).pos, 2u);
    EXPECT_EQ(russian.anchor(0).count, 2u); // "щ" and "Щ"
}

} // namespace
} // namespace kvaros::search
