// The open path without a window: a file becomes a store for a page, its guesses made in one
// place, and the reader's place is carried into the text opened again.
#include "OpenText.h"
#include "EncodingTestText.h"
#include "ScratchFolderTest.h"
#include "StoreHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvaros::document {
namespace {

using test::cp1251;
using test::encodeAs;
using test::kProse;

constexpr std::uint64_t kOpenWidth = 23;
constexpr auto kTick = std::chrono::milliseconds(5);

// Every character one unit wide in every code page; notes which code pages were measured.
class CountingMeasure : public PageMeasure {
public:
    explicit CountingMeasure(std::optional<Encoding> atHand = std::nullopt) : atHand_(atHand) {}
    std::optional<Encoding> codePageAtHand() const override { return atHand_; }
    AdvanceTable codePageAdvances(Encoding e) const override {
        measured.push_back(e);
        return test::unitAdvances();
    }
    AdvanceTable advancesFor(const TextStore&) const override { return test::unitAdvances(); }
    AdvanceTable alphabetAdvances(const Alphabet&) const override { return test::unitAdvances(); }
    const std::array<char16_t, 256>& toUnicode(Encoding) const override { return cp1251(); }

    mutable std::vector<Encoding> measured;

private:
    std::optional<Encoding> atHand_;
};

OpenRequest request(const std::string& path, std::optional<Encoding> choice = std::nullopt) {
    OpenRequest r;
    r.path = path;
    r.choice = choice;
    r.widthUnits = kOpenWidth;
    // Small pieces on several threads: the lines made during the read are the ones kept.
    r.options.threads = 4;
    r.options.pieceBytes = 512;
    return r;
}

OpenedText openNow(const OpenRequest& r, const PageMeasure& measure) {
    TextOpen open(r, measure);
    return open.finish(kTick, {});
}

// More different characters than a byte has values: such a text stays UTF-8.
std::string manyCharacters() {
    std::string many;
    for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) {
        many += std::string{static_cast<char>(0xE0 | (c >> 12)),
                            static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                            static_cast<char>(0x80 | (c & 0x3F))};
    }
    return many + "\n";
}

std::string textOf(const TextStore& store) {
    return {store.text().data(), store.text().size()};
}

class OpenTextTest : public test::OneFileTest {};

TEST_F(OpenTextTest, EachFileBecomesTheStoreOfTheEncodingItIsReadIn) {
    const std::string cp1251Prose = encodeAs(kProse, "CP1251");
    const std::string greek = "αβγ δεζ ηθι κλμ νξο πρσ τυφ χψω Ёж\n" + manyCharacters();
    const std::string utf16 = "\xFF\xFE" + encodeAs(kProse, "UTF-16LE");
    // Texts of few characters that the shaper lays out, and characters beyond the plane.
    const std::string arabic = "مرحبا بالعالم\n";
    const std::string hebrew = "שלום עולם и привет\n";
    const std::string emoji = "Привет \xF0\x9F\x98\x80 мир\n";
    const std::string utf16Pair = "\xFF\xFE" + encodeAs("Привет \xF0\x9F\x98\x80\n", "UTF-16LE");
    struct Case {
        const char* name;
        std::string file;
        std::optional<Encoding> choice;
        Encoding held;
        Encoding read;
        std::string text;
    } cases[] = {
        {"Windows-1251 found", cp1251Prose, std::nullopt, Encoding::Windows1251,
         Encoding::Windows1251, cp1251Prose},
        {"UTF-8 held in the code page", std::string(kProse), std::nullopt, Encoding::Windows1251,
         Encoding::Utf8, cp1251Prose},
        {"UTF-8 with its mark held", "\xEF\xBB\xBF" + std::string(kProse), std::nullopt,
         Encoding::Windows1251, Encoding::Utf8, cp1251Prose},
        {"UTF-8 of more than 256 characters", greek, std::nullopt, Encoding::Utf8, Encoding::Utf8,
         greek},
        {"UTF-8 Arabic of few characters stays UTF-8", arabic, std::nullopt, Encoding::Utf8,
         Encoding::Utf8, arabic},
        {"UTF-8 Hebrew and Russian stays UTF-8", hebrew, std::nullopt, Encoding::Utf8,
         Encoding::Utf8, hebrew},
        {"UTF-8 beyond the plane is kept", emoji, std::nullopt, Encoding::Utf8, Encoding::Utf8,
         emoji},
        {"UTF-16 pair is kept", utf16Pair, std::nullopt, Encoding::Utf8, Encoding::Utf16LE,
         "Привет \xF0\x9F\x98\x80\n"},
        {"UTF-16 held in the code page", utf16, std::nullopt, Encoding::Windows1251,
         Encoding::Utf16LE, cp1251Prose},
        {"UTF-16 chosen without its mark", utf16.substr(2), Encoding::Utf16LE,
         Encoding::Windows1251, Encoding::Utf16LE, cp1251Prose},
        {"KOI8-R chosen", encodeAs(kProse, "KOI8-R"), Encoding::Koi8R, Encoding::Koi8R,
         Encoding::Koi8R, encodeAs(kProse, "KOI8-R")},
        {"UTF-8 chosen as Windows-1251", std::string(kProse), Encoding::Windows1251,
         Encoding::Windows1251, Encoding::Windows1251, std::string(kProse)},
    };
    for (const Case& c : cases) {
        const CountingMeasure measure;
        const OpenedText opened = openNow(request(write(c.file), c.choice), measure);
        ASSERT_TRUE(opened.store) << c.name;
        EXPECT_EQ(opened.error, LoadError::None) << c.name;
        EXPECT_TRUE(opened.stamp) << c.name;
        EXPECT_EQ(opened.store->holdsUtf8(), isUnicode(c.held)) << c.name;
        EXPECT_EQ(opened.store->encoding(), c.read) << c.name;
        EXPECT_EQ(textOf(*opened.store), c.text) << c.name;
        if (!isUnicode(c.held)) {
            // Kept or made anew, the lines are those of the text at the page's width.
            EXPECT_EQ(test::displayLines(*opened.store),
                      test::displayLines(test::makeStore(c.text, kOpenWidth)))
                << c.name;
        }
    }
}

TEST_F(OpenTextTest, OnlyTheCodePagesAtHandOrLikelyAreMeasuredForTheRead) {
    write(std::string(kProse));
    struct Case {
        const char* name;
        std::optional<Encoding> atHand;
        std::optional<Encoding> choice;
        std::vector<Encoding> measured;
    } cases[] = {
        {"nothing at hand", std::nullopt, std::nullopt, {Encoding::Windows1251}},
        {"another page at hand",
         Encoding::Koi8R,
         std::nullopt,
         {Encoding::Koi8R, Encoding::Windows1251}},
        {"the likely page at hand", Encoding::Windows1251, std::nullopt, {Encoding::Windows1251}},
        {"a page chosen",
         Encoding::Windows1251,
         Encoding::Koi8R,
         {Encoding::Windows1251, Encoding::Koi8R}},
        // UTF-8 is wrapped after the read; the holding page is measured for its lines.
        {"UTF-8 chosen", std::nullopt, Encoding::Utf8, {Encoding::Windows1251}},
    };
    for (const Case& c : cases) {
        const CountingMeasure measure(c.atHand);
        const TextOpen open(request(path(), c.choice), measure);
        EXPECT_EQ(measure.measured, c.measured) << c.name;
    }
}

TEST_F(OpenTextTest, AFileThatCannotBeShownGivesItsReasonAndNoStore) {
    const CountingMeasure measure;
    struct Case {
        const char* name;
        std::string path;
        LoadError error;
    } cases[] = {
        {"no such file", dir_ + "missing", LoadError::NotFound},
        {"a folder", dir_, LoadError::NotRegular},
    };
    for (const Case& c : cases) {
        const OpenedText opened = openNow(request(c.path), measure);
        EXPECT_FALSE(opened.store) << c.name;
        EXPECT_EQ(opened.error, c.error) << c.name;
    }
}

TEST_F(OpenTextTest, ANameGivenToAnotherFileDuringTheReadIsReadAgain) {
    write("the old text\n");
    std::atomic<bool> read{false};
    OpenRequest r = request(path());
    r.options.pieceRead = [&read](std::size_t) { read = true; };
    const CountingMeasure measure;
    TextOpen open(r, measure);
    while (!read) {
        std::this_thread::yield();
    }
    const std::string other = writeFile("other", "the new text\n");
    ASSERT_EQ(std::rename(other.c_str(), path().c_str()), 0);
    const OpenedText opened = open.finish(kTick, {});
    ASSERT_TRUE(opened.store);
    EXPECT_EQ(textOf(*opened.store), "the new text\n");
}

TEST_F(OpenTextTest, TheReadersPlaceIsCarriedIntoTheFileOpenedAgain) {
    // Too many characters for a byte: the text stays UTF-8, Greek two bytes a letter.
    const std::string greek = "αβγδεζηθικλμνξοπ\nρστυφχψω\n" + manyCharacters();
    const CountingMeasure measure;
    const OpenedText first = openNow(request(write(greek)), measure);
    ASSERT_TRUE(first.store);
    ASSERT_TRUE(isUnicode(first.store->encoding()));

    // The same bytes read as Windows-1251: the place stays on the same bytes.
    const OpenedText asCodePage = openNow(request(path(), Encoding::Windows1251), measure);
    ASSERT_TRUE(asCodePage.store);
    EXPECT_EQ(carryPlace(10, *first.store, first.stamp, asCodePage), 10u);

    // The file written anew in UTF-16: the place stays on the same character, the eleventh.
    const OpenedText rewritten =
        openNow(request(write("\xFF\xFE" + encodeAs(greek, "UTF-16LE"))), measure);
    ASSERT_TRUE(rewritten.store);
    EXPECT_EQ(textOf(*rewritten.store), greek);
    EXPECT_EQ(carryPlace(10, *asCodePage.store, asCodePage.stamp, rewritten), 20u);

    // Nothing opened: the place is left as it was.
    EXPECT_EQ(carryPlace(10, *first.store, first.stamp, OpenedText{}), 10u);
}

} // namespace
} // namespace kvaros::document
