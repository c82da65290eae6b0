#include <CodePage.h>
#include <FileLoader.h>
#include <GlyphTable.h>
#include <PageRenderer.h>
#include <PlaceCarry.h>
#include <Search.h>
#include <TextDecoding.h>

#include "AlphabetTexts.h"
#include "RenderFixtures.h"

#include <QDir>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kvaros::render {
namespace {

using document::Encoding;
using document::TextBuffer;
using document::TextForm;
using document::TextStore;

constexpr int kWidth = 420;
constexpr int kHeight = 300;
constexpr int kStep = 16;

document::Holding holdingFor(const platform::Font& font) {
    document::Holding holding;
    holding.toUnicode = &platform::toUnicodeTable(Encoding::Windows1251);
    document::WrapLayout layout;
    layout.advances = platform::GlyphTable(font.toQFont()).advances();
    layout.widthUnits = std::uint64_t{kWidth} * document::kUnitsPerPixel;
    holding.layout = layout;
    holding.advancesOf = [font](const document::Alphabet& alphabet) {
        return platform::GlyphTable(font.toQFont(), Encoding::Utf8, {},
                                    std::make_shared<const document::Alphabet>(alphabet))
            .advances();
    };
    return holding;
}

struct Reading {
    TextStore store;
    platform::GlyphTable glyphs;
};

// The decoded text in a store, wrapped at the page's width in the font; lines made as it was
// held are kept where they fit, as the open path keeps them.
void fill(Reading& r, document::DecodedText decoded, const platform::Font& font) {
    r.store.setText(std::move(decoded.text), decoded.encoding, std::move(decoded.characters),
                    std::move(decoded.alphabet));
    r.glyphs = platform::GlyphTable(font.toQFont(), r.store.encoding(), r.store.characters(),
                                    r.store.alphabet());
    r.store.setLayout(r.glyphs.advances(), std::uint64_t{kWidth} * document::kUnitsPerPixel);
    if (decoded.lines && decoded.linesLayout.advances == r.glyphs.advances() &&
        !r.store.holdsUtf8()) {
        r.store.adoptLines(std::move(*decoded.lines));
    }
    r.store.wrap();
}

QString lineOf(const TextStore& store, std::int64_t i) {
    return platform::decodeText(store.lineText(i), store);
}

std::vector<std::string> linesOf(const TextStore& store) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(store.lineCount()));
    for (std::int64_t i = 0; i < store.lineCount(); ++i) {
        lines.emplace_back(store.lineText(i));
    }
    return lines;
}

std::optional<std::int64_t> find(const TextStore& store, const QString& term, bool down) {
    const std::optional<std::string> bytes = platform::encodeText(term, store);
    if (!bytes) {
        return std::nullopt;
    }
    search::Folds folds;
    folds.codePage.upper = platform::upperTable(store);
    folds.plane = &platform::planeCaseFold();
    const std::int64_t last = store.lineCount() - 1;
    return search::find(store, folds, *bytes, down ? 0 : last, down ? last : 0,
                        down ? search::Direction::Down : search::Direction::Up);
}

// Each text, held a byte a character in its own alphabet (read from memory, its characters
// guessed from a sample; and straight from a file in parts, most of them found in the parts),
// is its UTF-8 reading: the same characters, lines, pages at every
// angle, search results and places.
TEST(Alphabet, ATextHeldInItsOwnAlphabetIsItsUtf8Reading) {
    const platform::Font font = arial(12);
    const document::Holding holding = holdingFor(font);
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const AlphabetText& c : alphabetTexts()) {
        // The UTF-8 reading, as a text of more characters is held.
        Reading utf8;
        {
            auto characters = std::make_shared<document::CharacterSet>();
            TextBuffer clean = document::cleanUtf8(
                TextBuffer::fromBytes(c.text.data(), c.text.size()), *characters, 1);
            document::DecodedText decoded;
            decoded.text = std::move(clean);
            decoded.encoding = Encoding::Utf8;
            decoded.characters = std::move(characters);
            fill(utf8, std::move(decoded), font);
        }
        Reading inMemory;
        fill(inMemory,
             document::decodeText(TextBuffer::fromBytes(c.text.data(), c.text.size()),
                                  Encoding::Utf8, 2, &holding),
             font);
        Reading fromFile;
        {
            const std::string path = QDir(dir.path()).filePath("t.txt").toStdString();
            std::ofstream(path, std::ios::binary) << c.text;
            document::LoadOptions options;
            options.threads = 3;
            options.pieceBytes = 1024; // parts that have the page's characters only, and not
            // A sample of the start too small for most of the characters: the parts that have
            // the others are written again once the alphabet is known.
            document::Holding fromParts = holding;
            fromParts.sampleBytes = 256;
            options.holdUtf8 = document::HoldUtf8{fromParts, Encoding::Utf8};
            document::LoadResult loaded = document::loadRegularFile(path, options);
            ASSERT_EQ(loaded.error, document::LoadError::None) << c.name;
            EXPECT_EQ(loaded.heldFrom.has_value(), c.heldAsRead) << c.name;
            fill(fromFile, document::decodeLoaded(loaded, Encoding::Utf8, 2, holding), font);
        }
        const QString unicode =
            QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size()));
        for (const Reading* r : {&inMemory, &fromFile}) {
            const TextStore& store = r->store;
            const char* how = r == &inMemory ? " (from memory)" : " (from the file)";
            ASSERT_EQ(store.form(), c.held ? TextForm::BytesInAlphabet : TextForm::Utf8)
                << c.name << how;
            // Byte for byte: the characters of the text, Windows-1251's own at its bytes.
            EXPECT_EQ(platform::decodeText(
                          std::string_view(store.text().data(), store.text().size()), store),
                      unicode)
                << c.name << how;
            if (c.held) {
                QStringDecoder cp1251("windows-1251");
                const document::Alphabet& alphabet = platform::alphabetOf(store);
                for (int b = 0; b < 256; ++b) {
                    const char byte = static_cast<char>(b);
                    const QString page = cp1251.decode(QByteArrayView(&byte, 1));
                    if (page.size() == 1 && unicode.contains(page.at(0))) {
                        EXPECT_EQ(alphabet[static_cast<std::size_t>(b)], page.at(0).unicode())
                            << c.name << how << ": byte " << b;
                    }
                }
            }
            ASSERT_EQ(store.lineCount(), utf8.store.lineCount()) << c.name << how;
            for (std::int64_t i = 0; i < store.lineCount(); ++i) {
                ASSERT_EQ(lineOf(store, i).toStdString(), lineOf(utf8.store, i).toStdString())
                    << c.name << how << ", line " << i;
            }
            // The pages, at every angle and from a line in the middle.
            PageRenderer heldRenderer(r->glyphs, font);
            PageRenderer utf8Renderer(utf8.glyphs, font);
            const std::vector<std::string> heldLines = linesOf(store);
            const std::vector<std::string> utf8Lines = linesOf(utf8.store);
            for (const int angle : {0, 90, 180, 270}) {
                const Page a = compose(heldRenderer, heldLines, kWidth, kHeight, angle, kStep);
                const Page b = compose(utf8Renderer, utf8Lines, kWidth, kHeight, angle, kStep);
                EXPECT_TRUE(plain(a.image) == plain(b.image)) << c.name << how << " at " << angle;
            }
            for (const QString& term : c.terms) {
                for (const bool down : {true, false}) {
                    EXPECT_EQ(find(store, term, down), find(utf8.store, term, down))
                        << c.name << how << ": " << term.toStdString() << (down ? " down" : " up");
                }
            }
            // The same bytes of the file, held or read as UTF-8: the place moves exactly.
            const document::HeldText held{
                {store.text().data(), store.text().size()}, store.form(), Encoding::Utf8};
            const document::HeldText asUtf8{{utf8.store.text().data(), utf8.store.text().size()},
                                            TextForm::Utf8,
                                            Encoding::Utf8};
            for (std::int64_t i = 0; i < store.lineCount(); i += 7) {
                EXPECT_EQ(document::carryPlace(store.lineStart(i), held, asUtf8,
                                               document::FileBytes::Same),
                          utf8.store.lineStart(i))
                    << c.name << how << ", line " << i;
                EXPECT_EQ(document::carryPlace(utf8.store.lineStart(i), asUtf8, held,
                                               document::FileBytes::Same),
                          store.lineStart(i))
                    << c.name << how << ", line " << i;
            }
        }
    }
}

} // namespace
} // namespace kvaros::render
