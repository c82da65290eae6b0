/*
 * Checks the font commands and the help panel of the main window, with the font dialog replaced by
 * queued answers. A font test queues an answer, triggers the menu action and reads the text font,
 * the line count and the scroll bars back from the window. The help tests open the panel by its
 * menu action and examine the memo's text, layout, focus and geometry. An answer has to be queued
 * before the action that opens the dialog.
 */
#include "WindowFixture.h"

#include <FitFont.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace kvaros::test {
namespace {

class FontTest : public WindowTest {
protected:
    void chooseInDialog(int points, const QString& name = QStringLiteral("DejaVu Sans")) {
        // Queued before the trigger below, which asks for the answer. The values are captured by
        // copy because the queue outlives this call.
        dialogs.fontAnswers.emplace_back([points, name](platform::Font& font) {
            font.Name = name;
            font.setSize(points);
        });
        form->N8->trigger();
    }
    int size() const { return form->RichEdit1->Font().Size(); }
};

TEST_F(FontTest, StepsWithinTheLimits) {
    struct Case {
        const char* name;
        std::optional<int> dialogSize; // chosen in the dialog first
        // A pointer to a member, not an action, because the loop makes a new window for each case
        // and the action has to be looked up in that one.
        QAction* TForm1::*command;
        std::vector<int> sizes; // after each press
    };
    // A step is 4 points, and the limit is tested on the size before the step, not after it. So 56
    // goes to 60 and stays, but 59 goes to 63 and stays there; 72 cannot go up yet comes down to
    // 68. Downwards 8 stays, while 9 still goes to 5.
    const Case cases[] = {
        {"up from 12",
         std::nullopt,
         &TForm1::N9,
         {16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 60}},
        {"down from 12", std::nullopt, &TForm1::N10, {8, 8}},
        {"up from 59", 59, &TForm1::N9, {63, 63}},
        {"down from 9", 9, &TForm1::N10, {5, 5}},
        {"up from 72", 72, &TForm1::N9, {72}},
        {"down from 72", 72, &TForm1::N10, {68}},
    };
    for (const Case& c : cases) {
        makeWindow(96);
        ASSERT_EQ(size(), 12);
        if (c.dialogSize) {
            chooseInDialog(*c.dialogSize);
            ASSERT_EQ(size(), *c.dialogSize) << c.name;
        }
        for (const int expected : c.sizes) {
            (form.get()->*c.command)->trigger();
            EXPECT_EQ(size(), expected) << c.name;
        }
    }
}

TEST_F(FontTest, SizeToHeightAtTwoResolutions) {
    struct Case {
        int points;
        int height96;
        int height120;
    };
    // The height is minus points times dpi over 72, rounded to the nearest whole: 8 points at 96
    // dpi are 10.67, so -11, and 20 points at 120 dpi are 33.33, so -33. Reading the size back has
    // to undo the rounding: 7 pixels at 96 dpi are 5.25 points, so 5.
    const Case cases[] = {{8, -11, -13},   {12, -16, -20}, {16, -21, -27}, {20, -27, -33},
                          {60, -80, -100}, {5, -7, -8},    {63, -84, -105}};
    for (const Case& c : cases) {
        platform::Font at96(96);
        at96.setSize(c.points);
        EXPECT_EQ(at96.Height, c.height96) << c.points;
        EXPECT_EQ(at96.Size(), c.points);
        platform::Font at120(120);
        at120.setSize(c.points);
        EXPECT_EQ(at120.Height, c.height120) << c.points;
        EXPECT_EQ(at120.Size(), c.points);
    }
    makeWindow(120);
    // The window's own 12 points follow the same rule: 12 * 120 / 72 = 20.
    EXPECT_EQ(form->RichEdit1->Font().Height, -20);
    EXPECT_EQ(form->LineStep(), 21);
}

TEST_F(FontTest, DialogOpensOnItsOwnFontAndCancelOnlyRedraws) {
    form->N9->trigger();
    dialogs.fontAnswers.emplace_back(std::nullopt);
    // A title the window would not set itself, so that the check below can tell that a cancelled
    // dialog still redrew.
    form->setWindowTitle(QStringLiteral("x"));
    form->N8->trigger();
    ASSERT_EQ(dialogs.fontsShown.size(), 1u);
    EXPECT_EQ(dialogs.fontsShown[0].Name, QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(dialogs.fontsShown[0].Size(), 8);
    // The step from 12 to 16 survives the cancel, and the dialog did not open on it: it has a font
    // of its own, at 8 points.
    EXPECT_EQ(size(), 16);
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [0:0]"));

    chooseInDialog(14);
    // Steps the text font down from 14; the dialog must still open on the 14 it last confirmed.
    form->N10->trigger();
    dialogs.fontAnswers.emplace_back(std::nullopt);
    form->N8->trigger();
    EXPECT_EQ(dialogs.fontsShown.back().Size(), 14);
}

TEST_F(FontTest, ConfirmedHalfPointHeightReadsBackWholeAndCharsetIsNotCopied) {
    dialogs.fontAnswers.emplace_back([](platform::Font& font) {
        font.Name = QStringLiteral("DejaVu Serif");
        font.Height = -14; // 10.5 points at 96 dpi
        font.Style.bold = true;
        font.Style.underline = true;
        font.Color = QColor(Qt::darkBlue);
        font.Charset = 204;
    });
    form->N8->trigger();
    const platform::Font& text = form->RichEdit1->Font();
    EXPECT_EQ(text.Name, QStringLiteral("DejaVu Serif"));
    // The size passes through whole points: 14 pixels are 10.5 points, read as 11, and 11 points
    // are 14.67 pixels, so the text font gets -15 and not the -14 chosen.
    EXPECT_EQ(text.Size(), 11);
    EXPECT_EQ(text.Height, -15);
    EXPECT_TRUE(text.Style.bold);
    EXPECT_TRUE(text.Style.underline);
    EXPECT_FALSE(text.Style.italic);
    EXPECT_EQ(text.Color, QColor(Qt::darkBlue));
    // The answer set 204, but the text font keeps its default.
    EXPECT_EQ(text.Charset, platform::kDefaultCharset);
}

TEST_F(FontTest, StepsKeepThePlaceAndRecount) {
    std::string text;
    for (int i = 0; i < 80; ++i) {
        // Counting from 1000 gives each mark four digits, so its first 8 characters tell the
        // paragraphs apart.
        text += "Mark" + std::to_string(1000 + i) + " ";
        for (int w = 0; w < 300; ++w) {
            text += "word ";
        }
        text += "\r\n";
    }
    openThroughDialog(writeFile("marks.txt", text));
    // Scrolls on until the top line is past 50 and begins a paragraph. The bound of 200 keeps a
    // scroll that stops moving from looping forever.
    for (int i = 0;
         i < 200 && (TopLine <= 50 || !form->RichEdit1->lineText(TopLine).starts_with("Mark"));
         ++i) {
        std::int32_t scratch = 0;
        form->ScrollBar2Scroll(form->ScrollBar2, 1, scratch);
    }
    // A copy, since the text is wrapped again by every step below.
    const std::string head(form->RichEdit1->lineText(TopLine).substr(0, 8));
    ASSERT_TRUE(head.starts_with("Mark"));
    // The sizes run 16, 20, 16, 12, 8, so no press is stopped by a limit and the line count has to
    // change each time. Larger letters put fewer words on a line, which makes more lines.
    for (QAction* TForm1::*command :
         {&TForm1::N9, &TForm1::N9, &TForm1::N10, &TForm1::N10, &TForm1::N10}) {
        const std::int32_t before = LineCount;
        const int sizeBefore = size();
        (form.get()->*command)->trigger();
        EXPECT_EQ(LineCount, form->RichEdit1->lineCount());
        EXPECT_EQ(form->ScrollBar1->Max(), LineCount);
        EXPECT_EQ(form->ScrollBar2->Max(), LineCount);
        if (size() > sizeBefore) {
            EXPECT_GT(LineCount, before);
        } else {
            EXPECT_LT(LineCount, before);
        }
        // The line numbers shift with the wrap, so the place is checked by its text: the paragraph
        // that was on top must still begin the top line.
        EXPECT_TRUE(form->RichEdit1->lineText(TopLine).starts_with(head)) << size();
        EXPECT_EQ(form->ScrollBar2->Position(), TopLine);
    }
}

using HelpTest = WindowTest;

TEST_F(HelpTest, TextLineForLine) {
    form->N12->trigger();
    const QStringList lines = form->Memo1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 23);
    // Compared exactly, including the spaces that end some of the lines.
    const QStringList expected = {
        QStringLiteral("Люблю, знаете ли, почитать.. лежа на боку. А монитор у меня - не "),
        QStringLiteral("крутится, а видеокарта у меня не перенастраивается.."),
        QStringLiteral("Эта программа позволяет загружать тексты и визуально "),
        QStringLiteral("переворачивать их при просмотре."),
        QString(),
        QStringLiteral("Программа работает только с ТЕКСТОВЫМИ файлами в "),
        QStringLiteral("Win-кодировке."),
        QString(),
        QStringLiteral("При удачном поиске текст сместится так, что искомое слово будет "),
        QStringLiteral("в самой верхней строке."),
        QString(),
    };
    EXPECT_EQ(lines.mid(0, 11), expected);
    // The closing lines: the version, the encodings, the drop, the keys, where to report.
    EXPECT_TRUE(lines[11].contains(QStringLiteral("версия " KVAROS_VERSION)));
    const QString closing = lines.mid(11).join(QLatin1Char('\n'));
    for (const char* word : {"«Кодировка»", "перетащив", "Вниз", "Вверх", "Page Down", "Page Up",
                             "колесо", "F11", "issues"}) {
        EXPECT_TRUE(closing.contains(QString::fromUtf8(word))) << word;
    }
    // The memo takes typing; a later test adds a note to it and expects to find it again.
    EXPECT_FALSE(form->Memo1->isReadOnly());
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Помощь"));
    EXPECT_EQ(form->Button1->text(), QStringLiteral("X"));
    EXPECT_EQ(form->Label1->geometry(), QRect(8, 4, 105, 17));
    EXPECT_EQ(form->Button1->geometry(), QRect(456, 4, 17, 17));
    EXPECT_EQ(form->Memo1->geometry(), QRect(8, 24, 465, 137));
}

// Each line of the help text shows on a line of its own, at the font the desktop gives for
// the memo's face and at a larger one; the panel and the memo keep their place and size.
TEST_F(HelpTest, EveryLineFitsTheMemo) {
    form->N12->trigger();
    QPlainTextEdit* memo = form->Memo1;
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    struct Case {
        const char* name;
        int pixels; // the memo's font before the fit; 0 keeps the window's
    };
    const Case cases[] = {{"desktop", 0}, {"larger", 17}, {"much larger", 24}};
    for (const Case& c : cases) {
        // The first case tests the fit the window made itself. The others change the font and so
        // have to call the fit again by hand.
        if (c.pixels > 0) {
            QFont font = memo->font();
            font.setPixelSize(c.pixels);
            memo->setFont(font);
            platform::fitLinesToMemo(memo, lines);
        }
        QApplication::processEvents();
        const QTextDocument* text = memo->document();
        const auto* layout = qobject_cast<QPlainTextDocumentLayout*>(text->documentLayout());
        ASSERT_NE(layout, nullptr);
        // One text block per line of the help, so a block number below is also a line number.
        ASSERT_EQ(text->blockCount(), lines.size());
        for (int i = 0; i < text->blockCount(); ++i) {
            const QTextBlock block = text->findBlockByNumber(i);
            // Lines out of view are laid out only when asked for.
            layout->ensureBlockLayout(block);
            ASSERT_NE(block.layout(), nullptr);
            // More than one layout line in a block means that the text wrapped at the memo's edge.
            EXPECT_EQ(block.layout()->lineCount(), 1)
                << c.name << ", line " << i + 1 << ": " << block.text().toStdString();
        }
        // The lines may not be made to fit by shrinking the letters below 9 pixels.
        EXPECT_GE(QFontInfo(memo->font()).pixelSize(), 9) << c.name;
        EXPECT_EQ(form->Panel1->geometry(), QRect(40, 16, 481, 169));
        EXPECT_EQ(memo->geometry(), QRect(8, 24, 465, 137));
    }
}

TEST_F(HelpTest, ShowingTwiceChangesNothingAndKeepsTheFocusAndTypedText) {
    form->N12->trigger();
    form->Memo1->appendPlainText(QStringLiteral("заметка"));
    const QString typed = form->Memo1->toPlainText();
    // Triggered while the panel is already open: it must neither close the panel nor take the
    // focus from the text.
    form->N12->trigger();
    EXPECT_TRUE(form->Panel1->isVisible());
    EXPECT_TRUE(form->RichEdit1->hasFocus());
    form->Button1->click();
    form->N12->trigger();
    // The note is still there after a close and a new opening, so showing the panel does not fill
    // the memo again.
    EXPECT_EQ(form->Memo1->toPlainText(), typed);
}

TEST_F(HelpTest, ClosingFocusesTheActiveBarAndRedrawsAtEveryAngle) {
    checkClosingAtEveryAngle(form->N12, form->Button1, form->Panel1);
}

} // namespace
} // namespace kvaros::test
