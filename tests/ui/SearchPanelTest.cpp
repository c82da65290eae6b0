/*
 * Checks the search panel of the main window: where its controls lie, which line a search finds
 * and how the window answers. A typical test opens a text through the file dialog, shows the panel
 * with N13, sets the top line and clicks a search button with the term in Edit1. The outcome is
 * read back from TopLine, Label3, the title, the bars and the focus. TopLine and LineCount are
 * shared with the window, and a search starts beside the top line, not on it, so the top has to be
 * set wherever the starting point matters.
 */
#include "WindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace kvaros::test {
namespace {

class SearchPanelTest : public WindowTest {
protected:
    // 100 short lines; the word is on lines 5, 20 and 60.
    void openHundred(const QString& word = QStringLiteral("искомое")) {
        // Lines are numbered from 0, as TopLine is, so the line with index 20 reads "строка 20 тут
        // искомое". The last line ends in a break too, and the count must still be 100: that break
        // opens no further line.
        std::string text;
        for (int i = 0; i < 100; ++i) {
            QString line = QStringLiteral("строка %1").arg(i);
            if (i == 5 || i == 20 || i == 60) {
                line += QStringLiteral(" тут ") + word;
            }
            text += cp1251(line) + "\r\n";
        }
        openThroughDialog(writeFile("hundred.txt", text));
        ASSERT_EQ(LineCount, 100);
        form->N13->trigger();
    }

    // Clicks a search button with the mouse, as a user would, so that it takes the focus.
    void search(QPushButton* button, const QString& term) {
        // The whole term is replaced before the click, so nothing is left of the one searched
        // before.
        form->Edit1->setText(term);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The panel's answer: "..." when it has just been opened, "N стр." for a find, "Не найдено"
    // otherwise.
    QString label() const { return form->Label3->text(); }
};

// geometry() is relative to the parent widget, so these places do not depend on where the panel
// itself lies. The close button and the field end at the same edge: 208 + 17 and 8 + 217 are both
// 225.
TEST_F(SearchPanelTest, PanelControlsAtTheirPlaces) {
    form->N13->trigger();
    EXPECT_TRUE(form->Panel2->isVisible());
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Поиск :"));
    EXPECT_EQ(form->Label2->geometry(), QRect(8, 4, 57, 17));
    EXPECT_EQ(form->Label3->geometry(), QRect(72, 6, 129, 17));
    EXPECT_EQ(form->Edit1->geometry(), QRect(8, 24, 217, 21));
    EXPECT_EQ(form->Button2->geometry(), QRect(24, 48, 89, 25));
    EXPECT_EQ(form->Button3->geometry(), QRect(120, 48, 89, 25));
    EXPECT_EQ(form->Button4->geometry(), QRect(208, 4, 17, 17));
    EXPECT_EQ(form->Button2->text(), QStringLiteral("Искать вверх"));
    EXPECT_EQ(form->Button3->text(), QStringLiteral("Искать вниз"));
    EXPECT_EQ(form->Button4->text(), QStringLiteral("X"));
    // Tab goes from the field to up, down and then close, although the close button is drawn above
    // the field.
    EXPECT_EQ(form->Edit1->nextInFocusChain(), form->Button2);
    EXPECT_EQ(form->Button2->nextInFocusChain(), form->Button3);
    EXPECT_EQ(form->Button3->nextInFocusChain(), form->Button4);
    // Opening the panel leaves the focus in the store; the field gets it only when the user goes
    // there.
    EXPECT_TRUE(form->RichEdit1->hasFocus());
    // Choosing the item again while the panel is open must clear the old answer, so a stale one is
    // put there first.
    form->Label3->setText(QStringLiteral("5 стр."));
    form->N13->trigger();
    EXPECT_EQ(label(), QStringLiteral("..."));
}

TEST_F(SearchPanelTest, DownAndUpThroughTheHundredLines) {
    openHundred();
    setTop(10);
    struct Step {
        QPushButton* TForm1::*button;
        std::int32_t top;
        QString label;
    };
    const Step steps[] = {
        {&TForm1::Button3, 20, QStringLiteral("20 стр.")},
        {&TForm1::Button3, 60, QStringLiteral("60 стр.")},
        {&TForm1::Button3, 60, QStringLiteral("Не найдено")},
        {&TForm1::Button2, 20, QStringLiteral("20 стр.")},
        {&TForm1::Button2, 5, QStringLiteral("5 стр.")},
        {&TForm1::Button2, 5, QStringLiteral("Не найдено")},
    };
    for (const Step& s : steps) {
        // The blanks, the tab and the capitals in the term must not matter: the text has the word
        // in small letters with a single blank before it.
        search(form.get()->*s.button, QStringLiteral("  ИСКОМОЕ\t"));
        EXPECT_EQ(TopLine, s.top);
        EXPECT_EQ(label(), s.label);
        EXPECT_EQ(form->ScrollBar2->Position(), TopLine);
        EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [100:%1]").arg(TopLine));
    }
}

TEST_F(SearchPanelTest, UpsideDownPlacesBothBarsReversed) {
    openHundred();
    form->N6->trigger();
    setTop(22);
    search(form->Button2, QStringLiteral("искомое"));
    EXPECT_EQ(TopLine, 20);
    EXPECT_EQ(form->ScrollBar1->Position(), 80);
    EXPECT_EQ(form->ScrollBar2->Position(), 80);
}

TEST_F(SearchPanelTest, NothingFoundChangesNothingAndDoesNotRedraw) {
    openHundred();
    struct Case {
        const char* name;
        std::int32_t top;
        QPushButton* TForm1::*button;
        QString term;
    };
    const Case cases[] = {
        {"empty term", 10, &TForm1::Button3, QString()},
        {"blank term", 10, &TForm1::Button2, QStringLiteral(" \t  ")},
        {"up from line 0", 0, &TForm1::Button2, QStringLiteral("строка")},
        {"down from the count", 100, &TForm1::Button3, QStringLiteral("строка")},
        {"only on the top line", 20, &TForm1::Button3, QStringLiteral("строка 20")},
        {"only on the top line, up", 20, &TForm1::Button2, QStringLiteral("строка 20 ")},
        {"a character the code page lacks", 10, &TForm1::Button3, QStringLiteral("искомое☃")},
    };
    for (const Case& c : cases) {
        setTop(c.top);
        // A marker in place of the title: showing a page anew writes the count and the top line
        // there, so the marker survives only if that did not happen.
        form->setWindowTitle(QStringLiteral("unchanged"));
        search(form.get()->*c.button, c.term);
        EXPECT_EQ(label(), QStringLiteral("Не найдено")) << c.name;
        EXPECT_EQ(TopLine, c.top) << c.name;
        EXPECT_EQ(title(), QStringLiteral("unchanged")) << c.name;
        // After a miss the focus stays on the button clicked; after a find it goes to the store.
        EXPECT_TRUE((form.get()->*c.button)->hasFocus()) << c.name;
    }
}

TEST_F(SearchPanelTest, CaseIsIgnoredForLatinAndCyrillicWithYo) {
    std::string text = cp1251(QStringLiteral("первая\r\nxABCx\r\nЁЛКА и Ёж\r\nёлка\r\nЩука\r\n"));
    openThroughDialog(writeFile("cases.txt", text));
    form->N13->trigger();
    struct Case {
        QString term;
        std::int32_t from;
        std::int32_t found;
    };
    const Case cases[] = {
        {QStringLiteral("abc"), 0, 1},  {QStringLiteral(" abc "), 0, 1},
        {QStringLiteral("ёлка"), 0, 2}, {QStringLiteral("ЁЛКА"), 2, 3},
        {QStringLiteral("ЁЖ"), 0, 2},   {QStringLiteral("щУКА"), 0, 4},
    };
    for (const Case& c : cases) {
        setTop(c.from);
        search(form->Button3, c.term);
        EXPECT_EQ(TopLine, c.found) << c.term.toStdString();
    }
}

// A term finds its line however either is written, composed or not, in every form a text is
// held in; the found line comes to the top.
TEST_F(SearchPanelTest, EitherSpellingOfALetterFindsTheOther) {
    // 300 different characters are more than single bytes can number. Only the cases with this
    // tail are expected to be held as UTF-8; the "held" case has the same decomposed word without
    // it and is not.
    QString ideographs;
    for (char16_t c = 0x4E00; c < 0x4E00 + 300; ++c) {
        ideographs += QChar(c);
    }
    const QString composed = QStringLiteral("и тут йогурт");
    const QString decomposed = QStringLiteral("и тут и\u0306огурт");
    struct Case {
        const char* name;
        std::string text;
        bool utf8;
        QString term;
    };
    const auto lines = [](const QString& line, const QString& tail) {
        return QStringLiteral("первая\r\n") + line + QStringLiteral("\r\nёлка\r\n") + tail;
    };
    const Case cases[] = {
        {"Windows-1251", cp1251(lines(composed, {})), false, QStringLiteral("И\u0306ОГУРТ")},
        {"held", lines(decomposed, {}).toUtf8().toStdString(), false, QStringLiteral("ЙОГУРТ")},
        {"UTF-8", lines(decomposed, ideographs).toUtf8().toStdString(), true,
         QStringLiteral("йогурт")},
        {"UTF-8 composed", lines(composed, ideographs).toUtf8().toStdString(), true,
         QStringLiteral("и\u0306огурт")},
    };
    for (const Case& c : cases) {
        openThroughDialog(writeFile("spelling.txt", c.text));
        ASSERT_EQ(form->RichEdit1->store().holdsUtf8(), c.utf8) << c.name;
        form->N13->trigger();
        setTop(0);
        search(form->Button3, c.term);
        EXPECT_EQ(TopLine, 1) << c.name;
        EXPECT_EQ(label(), QStringLiteral("1 стр.")) << c.name;
    }
}

// A term with a character beyond the plane finds the line holding that very character, and
// nothing where the text holds only others of its kind, or the replacement character that a
// lossy conversion leaves.
TEST_F(SearchPanelTest, AnEmojiFindsItsOwnLineOnly) {
    const QString text = QStringLiteral(u"первая\r\nсмайл 🎉 тут\r\nи вот 😀 здесь\r\n"
                                        u"семья 👨\u200D👩\u200D👧\r\nбитый \uFFFD знак\r\nконец\r\n");
    openThroughDialog(writeFile("emoji.txt", text.toUtf8().toStdString()));
    ASSERT_TRUE(form->RichEdit1->store().holdsUtf8());
    ASSERT_EQ(LineCount, 6);
    form->N13->trigger();
    struct Case {
        const char* name;
        std::int32_t from;
        QPushButton* TForm1::*button;
        QString term;
        std::optional<std::int32_t> found;
    };
    const Case cases[] = {
        {"down to its line", 0, &TForm1::Button3, QStringLiteral(u"😀"), 2},
        {"up to its line", 5, &TForm1::Button2, QStringLiteral(u"😀"), 2},
        {"with its words", 0, &TForm1::Button3, QStringLiteral(u"ВОТ 😀"), 2},
        {"joined", 0, &TForm1::Button3, QStringLiteral(u"👨\u200D👩\u200D👧"), 3},
        {"another only", 0, &TForm1::Button3, QStringLiteral(u"🙂"), std::nullopt},
        {"another only, up", 5, &TForm1::Button2, QStringLiteral(u"🥳"), std::nullopt},
        {"joined otherwise", 0, &TForm1::Button3, QStringLiteral(u"👨\u200D👩\u200D👦"), std::nullopt},
        {"its own words, another", 0, &TForm1::Button3, QStringLiteral(u"смайл 😀"), std::nullopt},
    };
    for (const Case& c : cases) {
        setTop(c.from);
        search(form.get()->*c.button, c.term);
        // Without a find the top must still be where the search began.
        EXPECT_EQ(TopLine, c.found.value_or(c.from)) << c.name;
        EXPECT_EQ(label(), c.found ? QString::number(*c.found) + QStringLiteral(" стр.")
                                   : QStringLiteral("Не найдено"))
            << c.name;
    }
}

// One long line of numbered words is wrapped by the window, and the search looks at each wrapped
// line by itself.
TEST_F(SearchPanelTest, TermSplitByAWrapIsNotFound) {
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += "w" + std::to_string(i) + " ";
    }
    openThroughDialog(writeFile("wrapped.txt", text + "\r\n"));
    form->N13->trigger();
    ASSERT_GT(LineCount, 2);
    const std::string first(form->RichEdit1->lineText(0));
    const std::string second(form->RichEdit1->lineText(1));
    ASSERT_EQ(first.back(), ' ');
    // The line ends in a blank, so the search for the blank before the last word starts one
    // character earlier. With "w8 w9 " it starts at index 4, finds the blank at 2 and leaves "w9
    // ".
    const std::string last = first.substr(first.rfind(' ', first.size() - 2) + 1);
    const std::string across = last + second.substr(0, second.find(' '));
    search(form->Button3, QString::fromStdString(across));
    EXPECT_EQ(label(), QStringLiteral("Не найдено"));
    // The same words with their break: the end of the first line alone is on line 0 only.
    setTop(1);
    search(form->Button2, QString::fromStdString(last));
    EXPECT_EQ(TopLine, 0);
}

TEST_F(SearchPanelTest, DownwardSearchStopsAtTheCountLastTaken) {
    openHundred();
    setTop(21);
    LineCount = 50;
    search(form->Button3, QStringLiteral("искомое"));
    EXPECT_EQ(label(), QStringLiteral("Не найдено"));
    EXPECT_EQ(TopLine, 21);
}

TEST_F(SearchPanelTest, FoundLineHandsTheFocusToTheStoreSoKeysMoveThePage) {
    openHundred();
    setTop(0);
    search(form->Button3, QStringLiteral("искомое"));
    ASSERT_EQ(TopLine, 5);
    EXPECT_TRUE(form->RichEdit1->hasFocus());
    QTest::keyClick(form->RichEdit1, Qt::Key_Down);
    EXPECT_EQ(TopLine, 6);
}

TEST_F(SearchPanelTest, EnterInTheFieldStartsNothing) {
    openHundred();
    setTop(0);
    form->Edit1->setText(QStringLiteral("искомое"));
    form->Edit1->setFocus();
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QTest::keyClick(form->Edit1, Qt::Key_Escape);
    EXPECT_EQ(TopLine, 0);
    EXPECT_EQ(label(), QStringLiteral("..."));
}

TEST_F(SearchPanelTest, ClosingRedrawsAndFocusesTheActiveBar) {
    openHundred();
    checkClosingAtEveryAngle(form->N13, form->Button4, form->Panel2);
}

} // namespace
} // namespace kvaros::test
