#include <GlyphTable.h>

#include <CodePage.h>

#include <QFontDatabase>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace kvaros::platform {
namespace {

// Lines of many scripts; with the Debian fonts the tests install, each character has a font.
const QString kScripts[] = {
    QStringLiteral("Привет, мир — Ёж"), QStringLiteral("Καλημέρα ἀρχή"),
    QStringLiteral("مرحبا بالعالم"),    QStringLiteral("שלום עולם"),
    QStringLiteral("नमस्ते दुनिया"),       QStringLiteral("გამარჯობა Բարեւ"),
    QStringLiteral("สวัสดี ሰላም"),         QStringLiteral("Việt Ångström №5 ₽ €"),
};

QFont textFont(const QString& family) {
    QFont font(family);
    font.setPixelSize(16);
    return font;
}

// A glyph is no missing-glyph box when it is not the font's glyph 0 and its font has the
// character.
void expectDrawn(const GlyphTable& glyphs, char16_t c, GlyphTable::WideGlyph g,
                 const QString& where) {
    const QString name = where + QStringLiteral(" U+") + QString::number(c, 16);
    EXPECT_NE(g.glyph, 0u) << name.toStdString();
    ASSERT_LT(g.font, glyphs.fonts().size()) << name.toStdString();
    EXPECT_TRUE(glyphs.fonts()[g.font].supportsCharacter(QChar(c))) << name.toStdString();
}

bool shown(char16_t c) {
    return c > 0x20;
}

// In a font of every script, and in one of Arabic alone: as UTF-8, held in an alphabet of its
// own, and for Cyrillic in Windows-1251.
TEST(GlyphTable, ACharacterTheFontLacksComesFromAFontThatHasIt) {
    const QString arabic = QStringLiteral("Noto Sans Arabic");
    ASSERT_TRUE(QFontDatabase::families().contains(arabic)) << "fonts-noto-core is missing";
    for (const QString& family : {QStringLiteral("Arial"), arabic}) {
        const QFont font = textFont(family);
        for (const QString& line : kScripts) {
            auto characters = std::make_shared<document::CharacterSet>();
            auto alphabet = std::make_shared<document::Alphabet>(
                toUnicodeTable(document::Encoding::Windows1251));
            std::size_t next = 0xC0;
            for (const QChar c : line) {
                characters->add(c.unicode());
                if (std::find(alphabet->begin(), alphabet->end(), c.unicode()) == alphabet->end()) {
                    (*alphabet)[next++] = c.unicode();
                }
            }
            const GlyphTable wide(font, document::Encoding::Utf8, characters);
            const GlyphTable held(font, document::Encoding::Utf8, {}, alphabet);
            const GlyphTable cp1251(font, document::Encoding::Windows1251);
            const QString where = family + QStringLiteral(": ") + line;
            for (const QChar c : line) {
                if (!shown(c.unicode())) {
                    continue;
                }
                expectDrawn(wide, c.unicode(), wide.wideGlyph(c.unicode()), where + " UTF-8");
                const auto byte = static_cast<unsigned char>(
                    std::find(alphabet->begin(), alphabet->end(), c.unicode()) - alphabet->begin());
                expectDrawn(held, c.unicode(), held.byteGlyph(byte), where + " held");
                const auto* table = &toUnicodeTable(document::Encoding::Windows1251);
                const auto* at = std::find(table->begin(), table->end(), c.unicode());
                if (at != table->end()) {
                    const auto b = static_cast<unsigned char>(at - table->begin());
                    expectDrawn(cp1251, c.unicode(), cp1251.byteGlyph(b), where + " Windows-1251");
                }
            }
        }
    }
}

} // namespace
} // namespace kvaros::platform
