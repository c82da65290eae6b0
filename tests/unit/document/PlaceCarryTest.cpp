#include "EncodingTestText.h"

#include <PlaceCarry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace kvaros::document {
namespace {

using test::encodeAs;

constexpr int kLines = 400;
constexpr int kMid = 250;

// Numbered lines of Cyrillic and digits, which every encoding here holds, in UTF-8.
std::string numberedLines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "Строка номер " + std::to_string(i) + " текста, ёлка.\n";
    }
    return text;
}

// The ways a store holds a file of the text: its bytes, their encoding and the file's.
struct Form {
    const char* name;
    const char* bytesIn; // the code page of the held bytes, for iconv
    TextForm held;
    Encoding read;
};

const Form kForms[] = {
    {"Windows-1251", "CP1251", TextForm::BytesInAlphabet, Encoding::Windows1251},
    {"KOI8-R", "KOI8-R", TextForm::BytesInAlphabet, Encoding::Koi8R},
    {"CP866", "CP866", TextForm::BytesInAlphabet, Encoding::Ibm866},
    {"UTF-8 held in Windows-1251", "CP1251", TextForm::BytesInAlphabet, Encoding::Utf8},
    {"UTF-8", "UTF-8", TextForm::Utf8, Encoding::Utf8},
    {"UTF-16 held in Windows-1251", "CP1251", TextForm::BytesInAlphabet, Encoding::Utf16LE},
    {"UTF-16 held as UTF-8", "UTF-8", TextForm::Utf8, Encoding::Utf16LE},
};

// Where line k of bytes starts: every form here ends its lines with the byte '\n'.
std::uint64_t lineStart(const std::string& bytes, int k) {
    std::size_t at = 0;
    for (int i = 0; i < k; ++i) {
        at = bytes.find('\n', at) + 1;
    }
    return at;
}

// The line that holds byte offset.
int lineOf(const std::string& bytes, std::uint64_t offset) {
    return static_cast<int>(
        std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// A file converted from one encoding to another on disk: the place stays at the same
// character, at mid-file, between every two forms.
TEST(PlaceCarry, ChangedBytesKeepTheSameCharacterBetweenEveryTwoEncodings) {
    const std::string utf8 = numberedLines(kLines);
    for (const Form& from : kForms) {
        const std::string a = encodeAs(utf8, from.bytesIn);
        const HeldText old{a, from.held, from.read};
        for (const Form& to : kForms) {
            const std::string b = encodeAs(utf8, to.bytesIn);
            const HeldText now{b, to.held, to.read};
            EXPECT_EQ(carryPlace(lineStart(a, kMid), old, now, FileBytes::Changed),
                      lineStart(b, kMid))
                << from.name << " to " << to.name;
        }
    }
}

// A place past the end of a shorter new text goes to its end; the start stays the start.
TEST(PlaceCarry, ChangedBytesClampToTheEndOfAShorterText) {
    const std::string utf8 = numberedLines(kLines);
    const std::string shorter = numberedLines(kMid / 2);
    for (const Form& from : kForms) {
        const std::string a = encodeAs(utf8, from.bytesIn);
        for (const Form& to : kForms) {
            const std::string b = encodeAs(shorter, to.bytesIn);
            const HeldText old{a, from.held, from.read};
            const HeldText now{b, to.held, to.read};
            EXPECT_EQ(carryPlace(lineStart(a, kMid), old, now, FileBytes::Changed), b.size())
                << from.name << " to " << to.name;
            EXPECT_EQ(carryPlace(0, old, now, FileBytes::Changed), 0u)
                << from.name << " to " << to.name;
        }
    }
}

// The same bytes read in another encoding by hand: the place stays on the same bytes of the
// file, exactly between the readings of UTF-8 and within a line for UTF-16, both ways.
TEST(PlaceCarry, TheSameBytesReadAnotherWayKeepThePlaceInTheFile) {
    const std::string utf8 = numberedLines(kLines);
    const std::string cp1251 = encodeAs(utf8, "CP1251");
    // UTF-16 with its byte order mark, as a code page or UTF-8 reads it: its bytes are ASCII.
    const std::string utf16 = "\xFF\xFE" + encodeAs(utf8, "UTF-16LE");
    const std::string utf16AsUtf8 = "\xEF\xBF\xBD\xEF\xBF\xBD" + utf16.substr(2);
    const struct {
        const char* name;
        HeldText from;
        HeldText to;
        bool exact;
    } cases[] = {
        {"UTF-8 held, read as Windows-1251",
         {cp1251, TextForm::BytesInAlphabet, Encoding::Utf8},
         {utf8, TextForm::BytesInAlphabet, Encoding::Windows1251},
         true},
        {"UTF-8 read as Windows-1251, read as UTF-8 held",
         {utf8, TextForm::BytesInAlphabet, Encoding::Windows1251},
         {cp1251, TextForm::BytesInAlphabet, Encoding::Utf8},
         true},
        {"UTF-8 held, read as UTF-8", // a text of more characters than a page holds
         {cp1251, TextForm::BytesInAlphabet, Encoding::Utf8},
         {utf8, TextForm::Utf8, Encoding::Utf8},
         true},
        {"UTF-16 held, read as Windows-1251",
         {cp1251, TextForm::BytesInAlphabet, Encoding::Utf16LE},
         {utf16, TextForm::BytesInAlphabet, Encoding::Windows1251},
         false},
        {"UTF-16 read as Windows-1251, read as UTF-16 held",
         {utf16, TextForm::BytesInAlphabet, Encoding::Windows1251},
         {cp1251, TextForm::BytesInAlphabet, Encoding::Utf16LE},
         false},
        {"UTF-16 as UTF-8, read as UTF-8",
         {utf8, TextForm::Utf8, Encoding::Utf16LE},
         {utf16AsUtf8, TextForm::Utf8, Encoding::Utf8},
         false},
        {"UTF-16 read as UTF-8, read as UTF-16 as UTF-8",
         {utf16AsUtf8, TextForm::Utf8, Encoding::Utf8},
         {utf8, TextForm::Utf8, Encoding::Utf16LE},
         false},
    };
    for (const auto& c : cases) {
        const std::string from(c.from.bytes);
        const std::string to(c.to.bytes);
        const std::uint64_t carried =
            carryPlace(lineStart(from, kMid), c.from, c.to, FileBytes::Same);
        if (c.exact) {
            EXPECT_EQ(carried, lineStart(to, kMid)) << c.name;
        } else {
            EXPECT_LE(std::abs(lineOf(to, carried) - kMid), 1) << c.name;
        }
        EXPECT_EQ(carryPlace(0, c.from, c.to, FileBytes::Same), 0u) << c.name;
    }
}

} // namespace
} // namespace kvaros::document
