#include <CodePage.h>
#include <LineSearch.h>
#include <Search.h>

#include <QChar>
#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>

namespace kvaros::test {
namespace {

// Windows-1251 upper case for every byte, written out from the code page's chart: the
// search upper-cases with the table the toolkit's case mapping gives, and it must be this.
std::array<unsigned char, 256> expectedUpper() {
    std::array<unsigned char, 256> upper{};
    for (int b = 0; b < 256; ++b) {
        upper[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
    }
    for (int b = 'a'; b <= 'z'; ++b) {
        upper[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b - 'a' + 'A');
    }
    for (int b = 0xE0; b <= 0xFF; ++b) { // а .. я
        upper[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b - 0x20);
    }
    // ђ ѓ љ њ ќ ћ џ ў ј ґ ё є і ѕ ї
    const std::pair<unsigned char, unsigned char> others[] = {
        {0x90, 0x80}, {0x83, 0x81}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D},
        {0x9E, 0x8E}, {0x9F, 0x8F}, {0xA2, 0xA1}, {0xBC, 0xA3}, {0xB4, 0xA5},
        {0xB8, 0xA8}, {0xBA, 0xAA}, {0xB3, 0xB2}, {0xBE, 0xBD}, {0xBF, 0xAF},
    };
    for (const auto& [lower, capital] : others) {
        upper[lower] = capital;
    }
    return upper;
}

TEST(CaseFoldTable, TheRealTableIsTheCodePagesUpperCaseForAll256Bytes) {
    const std::array<unsigned char, 256>& real = platform::cp1251UpperTable();
    const std::array<unsigned char, 256> expected = expectedUpper();
    for (std::size_t b = 0; b < 256; ++b) {
        EXPECT_EQ(static_cast<int>(real[b]), static_cast<int>(expected[b])) << "byte " << b;
    }
}

// Through the search itself: every letter finds its other case, both ways.
TEST(CaseFoldTable, EveryLetterFindsItsOtherCase) {
    search::CaseFold fold;
    fold.upper = platform::cp1251UpperTable();
    const std::array<unsigned char, 256> expected = expectedUpper();
    for (std::size_t b = 0; b < 256; ++b) {
        if (expected[b] == b) {
            continue;
        }
        const std::string lower(1, static_cast<char>(b));
        const std::string capital(1, static_cast<char>(expected[b]));
        for (const auto& [line, term] : {std::pair{lower, capital}, std::pair{capital, lower}}) {
            document::TextStore store;
            const std::string text = "x " + line + " y\r\n";
            store.setText(document::TextBuffer::fromBytes(text.data(), text.size()));
            document::AdvanceTable advances;
            advances.units.fill(64);
            store.setLayout(advances, std::uint64_t{64} * 1000);
            store.wrap();
            EXPECT_EQ(search::findDown(store, fold, search::prepareTerm(term, fold), 0, 1), 0)
                << "byte " << b;
        }
    }
}

// Beyond the plane the search folds as the toolkit does: every letter there with another case
// finds it, and not a line holding only some other character beyond the plane.
TEST(CaseFoldTable, EveryLetterBeyondThePlaneFindsItsOtherCaseAlone) {
    search::Folds folds;
    folds.plane = &platform::planeCaseFold();
    document::AdvanceTable advances;
    advances.units.fill(64);
    auto wide = std::make_shared<document::WideAdvances>();
    std::fill(wide->units.begin(), wide->units.end(), 64u);
    wide->max = 64;
    advances.wide = wide;
    int letters = 0;
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        const char32_t capital = QChar::toUpper(c);
        const char32_t kin = capital != c ? capital : QChar::toLower(c);
        if (kin == c) {
            continue;
        }
        ++letters;
        const QString line =
            QStringLiteral(u"x 😀 y\nx ") + QString::fromUcs4(&c, 1) + QStringLiteral(" y\n");
        const QByteArray text = line.toUtf8();
        document::TextStore store;
        store.setThreadCount(1);
        store.setText(
            document::TextBuffer::fromBytes(text.data(), static_cast<std::size_t>(text.size())),
            document::Encoding::Utf8);
        store.setLayout(advances, std::uint64_t{64} * 1000);
        store.wrap();
        const QByteArray term = QString::fromUcs4(&kin, 1).toUtf8();
        EXPECT_EQ(search::find(store, folds, term.toStdString(), 0, 1, search::Direction::Down), 1)
            << "U+" << std::hex << static_cast<unsigned>(c);
    }
    // Deseret, Osage, Old Hungarian, Warang Citi, Medefaidrin, Adlam and more have case.
    EXPECT_GT(letters, 400);
}

} // namespace
} // namespace kvaros::test
