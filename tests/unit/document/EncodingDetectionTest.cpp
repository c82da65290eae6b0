#include "EncodingTestText.h"

#include <EncodingDetection.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvaros::document {
namespace {

using test::encodeAs;
using test::proseOfSize;

struct DetectionCase {
    std::string name;
    std::string bytes;
    Encoding expected;
};

std::string named(const char* codePage, std::size_t size) {
    return std::string(codePage) + " " + std::to_string(size);
}

TEST(EncodingDetection, Table) {
    std::vector<DetectionCase> cases;
    // Snippets of real prose at three sizes. Ten bytes of a code page other than Windows-1251
    // are too few to tell apart from it, so they stay with the default.
    for (const std::size_t size : {std::size_t{200}, std::size_t{64} << 10}) {
        cases.push_back({named("KOI8-R", size), proseOfSize("KOI8-R", size), Encoding::Koi8R});
        cases.push_back({named("CP866", size), proseOfSize("CP866", size), Encoding::Ibm866});
        cases.push_back(
            {named("ISO-8859-5", size), proseOfSize("ISO-8859-5", size), Encoding::Iso88595});
        cases.push_back(
            {named("CP1251", size), proseOfSize("CP1251", size), Encoding::Windows1251});
    }
    for (const std::size_t size : {std::size_t{10}, std::size_t{200}, std::size_t{64} << 10}) {
        std::string utf8 = proseOfSize("UTF-8", size + 3);
        // Cut at a character: a sequence cut at the end of a file is a malformed one.
        while (utf8.size() > size) {
            utf8.pop_back();
        }
        while (!utf8.empty() && (static_cast<unsigned char>(utf8.back()) & 0xC0) == 0x80) {
            utf8.pop_back();
        }
        if (!utf8.empty() && static_cast<unsigned char>(utf8.back()) >= 0xC0) {
            utf8.pop_back();
        }
        cases.push_back({named("UTF-8", size), utf8, Encoding::Utf8});
        cases.push_back({named("KOI8-R", size) + " (few bytes stay 1251)",
                         proseOfSize("KOI8-R", size),
                         size == 10 ? Encoding::Windows1251 : Encoding::Koi8R});
    }
    // Texts that must stay Windows-1251.
    for (const char* text :
         {"Привет", "Да", "Нет", "Ёж", "СССР", "ГЛАВА ПЕРВАЯ", "ГЛАВА I. ВСТРЕЧА НА ВОКЗАЛЕ",
          "Текст с заглавными буквами: ОЧЕНЬ ВАЖНО, ПРОЧТИТЕ ВНИМАТЕЛЬНО ЭТОТ ДОКУМЕНТ.",
          "Одна строка без конца", "Часть 1\r\nГлава 1\r\n"}) {
        cases.push_back(
            {std::string("1251: ") + text, encodeAs(text, "CP1251"), Encoding::Windows1251});
    }
    // No bytes beyond ASCII, or none at all: the default.
    cases.push_back({"ASCII", "Plain ASCII text, nothing more.\n", Encoding::Windows1251});
    cases.push_back({"empty", "", Encoding::Windows1251});
    // Looks like UTF-8 to the detector at first, but the sample is not well-formed.
    std::string broken = proseOfSize("UTF-8", 4000);
    broken[2000] = '\xFF';
    cases.push_back({"UTF-8 with a bad byte", broken, Encoding::Windows1251});
    // Byte order marks decide.
    cases.push_back({"UTF-8 mark", "\xEF\xBB\xBF" + encodeAs("Да", "UTF-8"), Encoding::Utf8});
    cases.push_back({"UTF-16LE mark", "\xFF\xFE" + encodeAs("Да", "UTF-16LE"), Encoding::Utf16LE});
    cases.push_back({"UTF-16BE mark", "\xFE\xFF" + encodeAs("Да", "UTF-16BE"), Encoding::Utf16BE});

    for (const auto& c : cases) {
        const DetectedEncoding found = detectEncoding(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(found.encoding, c.expected)
            << c.name << " (detector: " << detectorAnswer(c.bytes.data(), c.bytes.size()) << ")";
    }
}

TEST(EncodingDetection, MarkLengths) {
    EXPECT_EQ(detectEncoding("\xEF\xBB\xBF"
                             "abc",
                             6)
                  .bomLength,
              3u);
    EXPECT_EQ(detectEncoding("\xFF\xFE"
                             "a\0",
                             4)
                  .bomLength,
              2u);
    EXPECT_EQ(detectEncoding("\xFE\xFF"
                             "\0a",
                             4)
                  .bomLength,
              2u);
    EXPECT_EQ(detectEncoding("abc", 3).bomLength, 0u);
}

// Only the sample is read: a slice in the middle of a large text decides nothing alone, but
// a bad byte there keeps a UTF-8 text from being taken as UTF-8.
TEST(EncodingDetection, SamplesTheMiddleAndTheEnd) {
    std::string text = proseOfSize("UTF-8", std::size_t{4} << 20);
    while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
        text.pop_back();
    }
    text.pop_back();
    EXPECT_EQ(detectEncoding(text.data(), text.size()).encoding, Encoding::Utf8);
    std::string badEnd = text;
    badEnd[badEnd.size() - 100] = '\xC0';
    EXPECT_EQ(detectEncoding(badEnd.data(), badEnd.size()).encoding, Encoding::Windows1251);
    std::string badMiddle = text;
    badMiddle[badMiddle.size() / 2 + 5000] = '\xFE';
    EXPECT_EQ(detectEncoding(badMiddle.data(), badMiddle.size()).encoding, Encoding::Windows1251);
}

} // namespace
} // namespace kvaros::document
