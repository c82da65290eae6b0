/*
 * Turns the window among four angles and checks that the visible bar, the store's size, the line
 * count and the place in the text agree afterwards. A quarter turn swaps the store's width and
 * height, so the text wraps anew and line numbers change; the place is therefore followed by the
 * words at the top of the page, not by the number in TopLine. The paragraphs start with numbered
 * words for that purpose, and openParagraphs has to run before scrollLines has anything to move.
 */
#include "WindowFixture.h"

namespace kvaros::test {
namespace {

class OrientationTest : public WindowTest {
protected:
    // Paragraphs that start with a numbered word, so the top of the page can be named.
    void openParagraphs(int count = 120) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            // Zero padding to three digits gives heads of equal length: 7 becomes Метка007, eight
            // bytes in CP1251, which is the length the turning test later compares.
            text += cp1251(QStringLiteral("Метка%1 ").arg(i, 3, 10, QLatin1Char('0')));
            for (int w = 0; w < 25 + i % 30; ++w) {
                text += cp1251(QStringLiteral("слово "));
            }
            text += "\r\n";
        }
        openThroughDialog(writeFile("paragraphs.txt", text));
    }

    void scrollLines(int n) {
        for (int i = 0; i < n; ++i) {
            std::int32_t scratch = 0;
            // The code is chosen for the current angle, since at 180 and 270 a step forward in the
            // text moves the bar backward.
            form->ScrollBar2Scroll(form->ActiveBar(), navigation::lineForwardCode(Angle), scratch);
        }
    }
};

TEST_F(OrientationTest, EachCommandSetsAngleBarsAndStoreSize) {
    openParagraphs();
    ASSERT_EQ(form->PaintBox1->size(), QSize(997, 696));
    ASSERT_EQ(form->LineStep(), 17);
    struct Case {
        QAction* TForm1::*command;
        std::int32_t angle;
        bool horizontalShown;
        int storeWidth;
        int storeHeight;
        std::int32_t linesPerPage;
    };
    // The numbers hold for the paint area and line step asserted above. With steps of 17 pixels,
    // 686 holds 40 whole lines and 987 holds 58; the page counts one fewer, 39 and 57.
    const Case cases[] = {
        {&TForm1::N11, 0, false, 987, 686, 39},
        {&TForm1::N4, 90, true, 686, 987, 57},
        {&TForm1::N5, 270, true, 686, 987, 57},
        {&TForm1::N6, 180, false, 987, 686, 39},
    };
    const std::int32_t froms[] = {0, 90, 180, 270};
    for (const std::int32_t from : froms) {
        for (const Case& c : cases) {
            // Start from the angle `from`, at a top line in the middle of the text.
            for (const Case& start : cases) {
                if (start.angle == from) {
                    (form.get()->*start.command)->trigger();
                }
            }
            scrollLines(3);
            (form.get()->*c.command)->trigger();
            EXPECT_EQ(Angle, c.angle);
            platform::ScrollBar* shown = c.horizontalShown ? form->ScrollBar1 : form->ScrollBar2;
            platform::ScrollBar* hidden = c.horizontalShown ? form->ScrollBar2 : form->ScrollBar1;
            EXPECT_TRUE(shown->isVisible()) << from << " -> " << c.angle;
            EXPECT_FALSE(hidden->isVisible()) << from << " -> " << c.angle;
            EXPECT_EQ(form->ActiveBar(), shown);
            EXPECT_EQ(form->RichEdit1->Width(), c.storeWidth);
            EXPECT_EQ(form->RichEdit1->Height(), c.storeHeight);
            EXPECT_EQ(form->LinesPerPage(), c.linesPerPage);
            const std::int32_t position =
                c.angle == 180 || c.angle == 270 ? LineCount - TopLine : TopLine;
            EXPECT_EQ(shown->Position(), position) << from << " -> " << c.angle;
            EXPECT_EQ(LineCount, form->RichEdit1->lineCount());
            EXPECT_EQ(form->ScrollBar1->Max(), LineCount);
            EXPECT_EQ(form->ScrollBar2->Max(), LineCount);
        }
    }
}

TEST_F(OrientationTest, TurnKeepsTheWordsAtTheTopOfThePage) {
    openParagraphs();
    scrollLines(40);
    // A paragraph's start begins a line at any width, whereas words inside it may land in the
    // middle of one after wrapping.
    while (!form->RichEdit1->lineText(TopLine).starts_with("\xcc\xe5\xf2\xea\xe0")) { // Метка
        scrollLines(1);
    }
    const std::string head(form->RichEdit1->lineText(TopLine).substr(0, 8));
    for (QAction* TForm1::*command :
         {&TForm1::N4, &TForm1::N5, &TForm1::N6, &TForm1::N11, &TForm1::N4, &TForm1::N11}) {
        (form.get()->*command)->trigger();
        EXPECT_TRUE(form->RichEdit1->lineText(TopLine).starts_with(head)) << Angle;
        EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [%1:%2]").arg(LineCount).arg(TopLine));
    }
}

TEST_F(OrientationTest, AfterATurnTheLastLineCanBeReachedWithTheBar) {
    openParagraphs();
    const std::int32_t landscape = LineCount;
    form->N4->trigger();
    EXPECT_GT(LineCount, landscape);
    // The turned window has more lines than before, so the bar's maximum must have grown with them
    // or the end would be out of reach.
    form->ScrollBar1->raiseScroll(platform::scBottom, form->ScrollBar1->Max());
    EXPECT_EQ(TopLine, LineCount);
    std::int32_t scratch = 0;
    // Code 0 goes back a line here, from one past the end to the last line.
    form->ScrollBar2Scroll(form->ScrollBar1, 0, scratch);
    EXPECT_EQ(TopLine, LineCount - 1);
    EXPECT_FALSE(form->RichEdit1->lineText(TopLine).empty());
}

TEST_F(OrientationTest, ResizeAtAQuarterTurnWrapsAlongThePaintAreasHeight) {
    openParagraphs();
    form->N4->trigger();
    setOuterSize(900, 700);
    EXPECT_EQ(form->RichEdit1->Width(), form->PaintBox1->height());
    EXPECT_EQ(form->RichEdit1->Height(), form->PaintBox1->width());
    // Every line drawn fits along the height, and the ink of the longest one ends where its
    // measured length ends: no ink reaches past the top, none is cut off there.
    const document::TextStore& store = form->RichEdit1->store();
    const int height = form->PaintBox1->height();
    const auto width = static_cast<std::uint64_t>(height) * document::kUnitsPerPixel;
    std::uint64_t longest = 0;
    for (std::int64_t i = TopLine; i < TopLine + form->LinesPerPage() && i < store.lineCount();
         ++i) {
        std::uint64_t units = 0;
        std::string_view text = store.lineText(i);
        while (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
        }
        for (const char c : text) {
            // Cyrillic letters lie above 127 in CP1251; without the cast a signed char would give
            // a negative index.
            units += store.advances().units[static_cast<unsigned char>(c)];
        }
        EXPECT_LE(units, width) << i;
        longest = std::max(longest, units);
    }
    const QImage page = form->PaintBox1->page();
    int topmostInk = page.height();
    for (int y = 0; y < page.height() && topmostInk == page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 160) {
                topmostInk = y;
                break;
            }
        }
    }
    // Lines run upward at this angle, so the longest ends nearest the top. With a height of 600
    // and a length of 580 pixels that is row 20, and the topmost ink may lie from row 18 to row
    // 26.
    const int lineEnd = height - static_cast<int>(longest / document::kUnitsPerPixel);
    ASSERT_GT(lineEnd, 0);
    EXPECT_GE(topmostInk, lineEnd - 2);
    EXPECT_LE(topmostInk, lineEnd + 6);
}

TEST_F(OrientationTest, TurnWithFocusOnTheStoreLeavesItThere) {
    openParagraphs();
    // Opening the file has already put the focus on the store; this confirms the starting point,
    // so the check after the turn shows that the focus was kept.
    ASSERT_TRUE(form->RichEdit1->hasFocus());
    form->N5->trigger();
    EXPECT_TRUE(form->RichEdit1->hasFocus());
}

} // namespace
} // namespace kvaros::test
