/*
 * Checks the byte table used for upper-casing and the step that readies a raw term for a search.
 * The term cases go through prepareTerm with the Windows-1251 fold, so trimming and folding are
 * tested together.
 */
#include "SearchFixtures.h"

#include <CaseFold.h>

#include <gtest/gtest.h>

#include <string>

namespace kvaros::search {
namespace {

TEST(CaseFold, IdentityKeepsEveryByte) {
    const CaseFold fold = CaseFold::identity();
    // The counter is wider than a byte: an unsigned char would wrap from 255 to 0 and the loop
    // would never end.
    for (unsigned c = 0; c < 256; ++c) {
        EXPECT_EQ(fold(static_cast<unsigned char>(c)), c);
    }
}

struct TermCase {
    const char* name;
    std::string raw;
    std::string expected;
};

class PrepareTerm : public ::testing::TestWithParam<TermCase> {};

TEST_P(PrepareTerm, TrimsBlankBytesThenUpperCases) {
    EXPECT_EQ(prepareTerm(GetParam().raw, testing::cp1251Fold()), GetParam().expected);
}

// The NUL case gives its length, 5, because a plain literal would stop at the leading zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareTerm,
    ::testing::Values(TermCase{"Empty", "", ""}, TermCase{"OnlyBlanks", " \t\r\n\x01 ", ""},
                      TermCase{"NulAndSpaceTrimmed", std::string("\0 ab\x1f", 5), "AB"},
                      TermCase{"InnerBlanksKept", "\tone two\r\n", "ONE TWO"},
                      // 33 and up are not blank, nor is the no-break space 0xA0.
                      TermCase{"ExclamationKept", "!x!", "!X!"},
                      TermCase{"NoBreakSpaceKept", "\xA0x\xA0", "\xA0X\xA0"},
                      // "ёлка" -> "ЁЛКА", "Љ" stays
                      TermCase{"Cyrillic", " \xB8\xEB\xEA\xE0\x8A ", "\xA8\xCB\xCA\xC0\x8A"},
                      TermCase{"DigitsUnchanged", "  42a ", "42A"}),
    [](const ::testing::TestParamInfo<TermCase>& param) { return param.param.name; });

} // namespace
} // namespace kvaros::search
