#include "WindowFixture.h"

#include <AlphabetTexts.h>

#include <GlyphTable.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>

namespace kvaros::test {
namespace {

using document::Encoding;

// Our own prose with «», —, № and Ё and a few Latin words.
const QString kProse = QStringLiteral(
    "Глава третья. Ёлка у соседей\n"
    "Вечером Серёжа принёс из леса ёлку — маленькую, но пушистую. «Поставим её у окна», "
    "сказала мама, и мы до ночи вешали на ветки шары, орехи и бумажные звёзды. Дом № 7 "
    "светился так, что прохожие останавливались и смотрели вверх.\n"
    "Утром пришёл почтальон и принёс письмо от деда. Он писал, что зима у них снежная, река "
    "встала ещё в ноябре, а по льду уже ездят на санях. В конце он добавил по-английски: "
    "Merry Christmas and a happy New Year.\n");

QString projectSample() {
    QFile file(QStringLiteral(KVAROS_SAMPLE));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    return platform::decodeCp1251(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

struct Saved {
    const char* name;
    const char* codec; // for QStringEncoder
    bool mark;
    Encoding stored; // what the store reads it as
};

const Saved kSaved[] = {
    {"utf8", "UTF-8", false, Encoding::Utf8},
    {"utf8-mark", "UTF-8", true, Encoding::Utf8},
    {"utf16le", "UTF-16LE", true, Encoding::Utf16LE},
    {"utf16be", "UTF-16BE", true, Encoding::Utf16BE},
    {"koi8r", "KOI8-R", false, Encoding::Koi8R},
    {"cp866", "IBM866", false, Encoding::Ibm866},
    {"iso88595", "ISO-8859-5", false, Encoding::Iso88595},
};

// The text as a code page can hold it: what it lacks becomes '?', in every copy alike.
QString heldBy(const QString& text, Encoding encoding) {
    QString held = text;
    for (QChar& c : held) {
        if (!platform::encodeText(QString(c), encoding) ||
            !platform::encodeText(QString(c), Encoding::Windows1251)) {
            c = QLatin1Char('?');
        }
    }
    return held;
}

std::string bytesOf(const QString& text, const Saved& saved) {
    QStringEncoder encoder(saved.codec, saved.mark ? QStringEncoder::Flag::WriteBom
                                                   : QStringEncoder::Flag::Default);
    const QByteArray bytes = encoder.encode(text);
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

class EncodingsTest : public WindowTest {
protected:
    struct Pages {
        std::int32_t lineCount = 0;
        std::vector<QImage> pages;
    };

    Pages openAndDraw(const std::string& path) {
        openThroughDialog(path);
        Pages seen;
        seen.lineCount = LineCount;
        for (const Turn& turn : kTurns) {
            turnTo(turn.angle);
            seen.pages.push_back(form->PaintBox1->page());
        }
        turnTo(0);
        return seen;
    }

    void search(const QString& term, bool down) {
        form->N13->trigger();
        form->Edit1->setText(term);
        QTest::mouseClick(down ? form->Button3 : form->Button2, Qt::LeftButton);
    }
};

// The same text in every encoding: the same lines and the same pixels at every angle as in
// Windows-1251, whether the glyphs come through the byte tables or the UTF-8 path.
TEST_F(EncodingsTest, SameTextDrawsTheSamePagesInEveryEncoding) {
    for (const QString& text : {projectSample(), kProse.repeated(6)}) {
        for (const Saved& saved : kSaved) {
            const QString held = isUnicode(saved.stored) ? text : heldBy(text, saved.stored);
            const Pages reference = openAndDraw(writeFile("ref.txt", cp1251(held)));
            ASSERT_EQ(form->RichEdit1->store().encoding(), Encoding::Windows1251);
            ASSERT_GT(reference.lineCount, 10);
            const Pages pages =
                openAndDraw(writeFile(std::string(saved.name) + ".txt", bytesOf(held, saved)));
            ASSERT_EQ(form->RichEdit1->store().encoding(), saved.stored) << saved.name;
            // Every character here is one of Windows-1251: UTF-8 and UTF-16 are held in it.
            EXPECT_FALSE(form->RichEdit1->store().holdsUtf8()) << saved.name;
            EXPECT_EQ(pages.lineCount, reference.lineCount) << saved.name;
            for (std::size_t i = 0; i < pages.pages.size(); ++i) {
                EXPECT_TRUE(pages.pages[i] == reference.pages[i])
                    << saved.name << " at angle " << kTurns[i].angle;
            }
        }
    }
}

// The load wraps a text as it reads it in the code page its first piece suggests; the whole
// text decides. A head of plain ASCII before UTF-8, or before KOI8-R, must give the lines and
// pages of the same file read as one piece.
TEST_F(EncodingsTest, LinesMadeWhileReadingFollowTheWholeTextsEncoding) {
    const QString head =
        QStringLiteral("Plain ASCII words at the head of the book, ").repeated(200);
    const struct {
        const char* name;
        Saved saved;
    } cases[] = {{"ascii head, then UTF-8", kSaved[0]}, {"ascii head, then KOI8-R", kSaved[4]}};
    for (const auto& c : cases) {
        const std::string path =
            writeFile("head.txt", bytesOf(head + QLatin1Char('\n') + kProse.repeated(40), c.saved));
        form->loadOptions.pieceBytes = std::size_t{1} << 30;
        const Pages whole = openAndDraw(path);
        ASSERT_EQ(form->RichEdit1->store().encoding(), c.saved.stored) << c.name;
        form->loadOptions.pieceBytes = 4096;
        const Pages pieces = openAndDraw(path);
        ASSERT_EQ(form->RichEdit1->store().encoding(), c.saved.stored) << c.name;
        EXPECT_EQ(pieces.lineCount, whole.lineCount) << c.name;
        for (std::size_t i = 0; i < pieces.pages.size(); ++i) {
            EXPECT_TRUE(pieces.pages[i] == whole.pages[i]) << c.name << " at " << kTurns[i].angle;
        }
    }
}

TEST_F(EncodingsTest, SearchIgnoresCaseInEveryEncoding) {
    const QString text = QStringLiteral("первая\nxABCx\nЁЛКА и Ёж\nёлка\nЩука\n").repeated(3);
    // Too short a text for the detector to be sure of some code pages: chosen by hand.
    QAction* TForm1::*const choices[] = {&TForm1::N17, &TForm1::N17, &TForm1::N20, &TForm1::N20,
                                         &TForm1::N18, &TForm1::N19, &TForm1::N15};
    for (std::size_t k = 0; k < std::size(kSaved); ++k) {
        const Saved& saved = kSaved[k];
        (form.get()->*choices[k])->trigger();
        openThroughDialog(writeFile(std::string(saved.name) + ".txt", bytesOf(text, saved)));
        setTop(0);
        search(QStringLiteral("ёлКа"), true);
        EXPECT_EQ(TopLine, 2) << saved.name;
        search(QStringLiteral("ЩУКА"), true);
        EXPECT_EQ(TopLine, 4) << saved.name;
        search(QStringLiteral("abc"), false);
        EXPECT_EQ(TopLine, 1) << saved.name;
        search(QStringLiteral("ёлка"), true);
        EXPECT_EQ(TopLine, 2) << saved.name;
        EXPECT_EQ(form->Label3->text(), QStringLiteral("2 стр.")) << saved.name;
    }
}

TEST_F(EncodingsTest, HandChoiceReadsAgainAtThePlaceAndAutomaticDetectsAgain) {
    QString lines;
    for (int i = 0; i < 400; ++i) {
        lines += QStringLiteral("Строка номер %1 текста.\n").arg(i);
    }
    const std::string utf8 = writeFile("utf8.txt", lines.toUtf8().toStdString());
    openThroughDialog(utf8);
    // Held in Windows-1251, which has all its characters.
    ASSERT_EQ(form->RichEdit1->store().encoding(), Encoding::Utf8);
    ASSERT_FALSE(form->RichEdit1->store().holdsUtf8());
    setTop(150);
    form->DrawPage();

    form->N16->trigger(); // Windows-1251: the file's bytes, shown as mojibake
    EXPECT_TRUE(form->N16->isChecked());
    EXPECT_FALSE(form->N15->isChecked());
    EXPECT_EQ(form->RichEdit1->store().encoding(), Encoding::Windows1251);
    // The same place, found by counting characters: the line's bytes are line 150's UTF-8.
    EXPECT_EQ(QString::fromUtf8(form->RichEdit1->lineText(TopLine).data(),
                                static_cast<qsizetype>(form->RichEdit1->lineText(TopLine).size())),
              QStringLiteral("Строка номер 150 текста."));
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [%1:%2]").arg(LineCount).arg(TopLine));

    form->N17->trigger(); // UTF-8 again
    EXPECT_EQ(form->RichEdit1->store().encoding(), Encoding::Utf8);
    EXPECT_EQ(TopLine, 150);
    EXPECT_EQ(platform::decodeText(form->RichEdit1->lineText(TopLine), Encoding::Windows1251),
              QStringLiteral("Строка номер 150 текста."));

    // The choice holds for the next file, whatever it is.
    const std::string koi8 = writeFile("koi8.txt", bytesOf(lines, kSaved[4]));
    openThroughDialog(koi8);
    EXPECT_EQ(form->RichEdit1->store().encoding(), Encoding::Utf8);
    form->N18->trigger(); // KOI8-R by hand
    EXPECT_EQ(form->RichEdit1->store().encoding(), Encoding::Koi8R);
    EXPECT_EQ(platform::decodeText(form->RichEdit1->lineText(0), Encoding::Koi8R),
              QStringLiteral("Строка номер 0 текста."));

    // "Автоматически" reads the shown file again detected, and so every later open.
    form->N15->trigger();
    EXPECT_TRUE(form->N15->isChecked());
    EXPECT_EQ(form->RichEdit1->store().encoding(), Encoding::Koi8R);
    const std::string cp866 = writeFile("cp866.txt", bytesOf(lines, kSaved[5]));
    openThroughDialog(cp866);
    EXPECT_EQ(form->RichEdit1->store().encoding(), Encoding::Ibm866);
    form->N19->trigger();
    EXPECT_EQ(form->RichEdit1->store().encoding(), Encoding::Ibm866);
    form->N20->trigger(); // UTF-16 by hand on a file that is not: read, never a failure
    EXPECT_TRUE(isUnicode(form->RichEdit1->store().encoding()));
    EXPECT_FALSE(form->Panel3->isVisible());
    form->N15->trigger();
    openThroughDialog(writeFile("utf16.txt", bytesOf(lines, kSaved[2])));
    EXPECT_EQ(form->RichEdit1->store().encoding(), Encoding::Utf16LE);
    EXPECT_EQ(platform::decodeText(form->RichEdit1->lineText(399), Encoding::Windows1251),
              QStringLiteral("Строка номер 399 текста."));
}

// The shown line as text, whichever form the store holds it in.
QString shownLine(const TForm1& form, std::int64_t i) {
    const document::TextStore& store = form.RichEdit1->store();
    const std::string_view bytes = store.lineText(i);
    return store.holdsUtf8() ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                             : platform::decodeText(bytes, store);
}

// A book converted to another encoding on disk and read again in it stays at the line the
// reader was at, between every two of the encodings on the menu.
TEST_F(EncodingsTest, ABookConvertedOnDiskIsReadAgainAtTheSameLine) {
    QString lines;
    for (int i = 0; i < 400; ++i) {
        lines += QStringLiteral("Строка номер %1 текста.\n").arg(i);
    }
    const Saved cp1251Saved{"cp1251", "windows-1251", false, Encoding::Windows1251};
    const struct {
        const Saved* saved;
        QAction* TForm1::*item;
    } kinds[] = {{&cp1251Saved, &TForm1::N16},
                 {&kSaved[0], &TForm1::N17},
                 {&kSaved[4], &TForm1::N18},
                 {&kSaved[5], &TForm1::N19},
                 {&kSaved[2], &TForm1::N20}};
    constexpr std::int32_t kMid = 250;
    for (const auto& from : kinds) {
        for (const auto& to : kinds) {
            if (from.saved == to.saved) {
                continue;
            }
            const std::string name =
                std::string(from.saved->name) + "-to-" + to.saved->name + ".txt";
            (form.get()->*from.item)->trigger();
            const std::string path = writeFile(name, bytesOf(lines, *from.saved));
            openThroughDialog(path);
            ASSERT_EQ(form->RichEdit1->store().encoding(), from.saved->stored) << name;
            ASSERT_EQ(LineCount, 400) << name;
            setTop(kMid);
            writeFile(name, bytesOf(lines, *to.saved));
            (form.get()->*to.item)->trigger();
            ASSERT_EQ(form->RichEdit1->store().encoding(), to.saved->stored) << name;
            EXPECT_EQ(TopLine, kMid) << name;
            EXPECT_EQ(shownLine(*form, TopLine).toStdString(),
                      QStringLiteral("Строка номер %1 текста.").arg(kMid).toStdString())
                << name;
        }
    }
    form->N15->trigger();
}

// Each text of an alphabet of its own (and one of too many characters), read by hand in each
// encoding from a place in the middle: a code page reads the same bytes, and its top line
// holds the byte the place was at; UTF-8 again comes back to the very line. The file
// written anew in UTF-16, and in UTF-8 again, each chosen by hand, keeps the same character.
TEST_F(EncodingsTest, AHandChoiceOfEachEncodingKeepsThePlaceOfEachAlphabet) {
    const Saved utf8Saved = kSaved[0];
    const Saved utf16Saved = kSaved[2];
    for (const render::AlphabetText& c : render::alphabetTexts()) {
        const QString text =
            QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size()));
        form->N17->trigger();
        const std::string path = writeFile("alphabet.txt", c.text);
        openThroughDialog(path);
        ASSERT_EQ(form->RichEdit1->store().holdsUtf8(), !c.held) << c.name;
        ASSERT_GT(LineCount, 60) << c.name;
        const std::int32_t mid = LineCount / 2 + 3;
        setTop(mid);
        const QString shown = shownLine(*form, mid);
        // Where the place is in the file: the UTF-8 bytes before the line's characters.
        const document::TextStore& held = form->RichEdit1->store();
        const std::uint64_t chars =
            held.holdsUtf8() ? static_cast<std::uint64_t>(
                                   QString::fromUtf8(held.text().data(),
                                                     static_cast<qsizetype>(held.lineStart(mid)))
                                       .size())
                             : held.lineStart(mid);
        const std::uint64_t inFile =
            static_cast<std::uint64_t>(text.left(static_cast<qsizetype>(chars)).toUtf8().size());
        for (QAction* TForm1::*page : {&TForm1::N16, &TForm1::N18, &TForm1::N19}) {
            (form.get()->*page)->trigger();
            const document::TextStore& bytes = form->RichEdit1->store();
            ASSERT_FALSE(bytes.holdsUtf8()) << c.name;
            EXPECT_LE(bytes.lineStart(TopLine), inFile) << c.name;
            EXPECT_GT(bytes.lineStart(std::int64_t{TopLine} + 1), inFile) << c.name;
            form->N17->trigger();
            EXPECT_EQ(TopLine, mid) << c.name;
            EXPECT_EQ(shownLine(*form, TopLine).toStdString(), shown.toStdString()) << c.name;
        }
        for (const Saved* saved : {&utf16Saved, &utf8Saved}) {
            writeFile("alphabet.txt", bytesOf(text, *saved));
            (saved == &utf16Saved ? form->N20 : form->N17)->trigger();
            ASSERT_EQ(form->RichEdit1->store().encoding(), saved->stored) << c.name;
            EXPECT_EQ(TopLine, mid) << c.name << " in " << saved->name;
            EXPECT_EQ(shownLine(*form, TopLine).toStdString(), shown.toStdString())
                << c.name << " in " << saved->name;
        }
    }
    form->N15->trigger();
}

// A UTF-16 book read by hand as Windows-1251 and back from the middle: the same bytes, which
// the two readings hold at offsets of no common measure, so the place goes in proportion to
// the texts' sizes and comes out near the line it was at, both ways.
TEST_F(EncodingsTest, AUtf16BookReadAsACodePageAndBackStaysNearItsLine) {
    QString lines;
    for (int i = 0; i < 400; ++i) {
        lines += QStringLiteral("Строка номер %1 текста.\n").arg(i);
    }
    openThroughDialog(writeFile("utf16.txt", bytesOf(lines, kSaved[2])));
    ASSERT_EQ(form->RichEdit1->store().encoding(), Encoding::Utf16LE);
    ASSERT_EQ(LineCount, 400);
    constexpr std::int32_t kMid = 250;
    setTop(kMid);
    form->N16->trigger(); // its bytes as they are, two a character
    ASSERT_EQ(form->RichEdit1->store().encoding(), Encoding::Windows1251);
    EXPECT_LE(std::abs(TopLine - kMid), 1) << TopLine << " of " << LineCount;
    form->N20->trigger();
    ASSERT_EQ(form->RichEdit1->store().encoding(), Encoding::Utf16LE);
    EXPECT_LE(std::abs(TopLine - kMid), 1) << TopLine << " of " << LineCount;
    form->N15->trigger();
}

// A character the text font lacks comes from a fallback font, and is drawn.
TEST_F(EncodingsTest, CharactersBeyondTheFontComeFromItsFallbacks) {
    const QString armenian = QStringLiteral("Բարեւ");
    openThroughDialog(writeFile("hy.txt", armenian.toUtf8().toStdString()));
    const platform::GlyphTable& glyphs = form->RichEdit1->glyphs();
    // Few characters: the text is held a byte a character in an alphabet of its own.
    ASSERT_FALSE(glyphs.holdsUtf8());
    for (const QChar c : armenian) {
        const auto byte = static_cast<unsigned char>(
            std::find(glyphs.alphabet().begin(), glyphs.alphabet().end(), c.unicode()) -
            glyphs.alphabet().begin());
        ASSERT_EQ(glyphs.alphabet()[byte], c.unicode());
        const platform::GlyphTable::WideGlyph g = glyphs.byteGlyph(byte);
        EXPECT_NE(g.glyph, 0u) << int{c.unicode()};
        ASSERT_LT(g.font, glyphs.fonts().size());
        EXPECT_TRUE(glyphs.fonts()[g.font].supportsCharacter(c)) << int{c.unicode()};
    }
    const QImage page = form->PaintBox1->page();
    int ink = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            ink += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 20);
}

} // namespace
} // namespace kvaros::test
