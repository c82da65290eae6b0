/*
 * Sends F11 to the reader window as key clicks and checks what full screen does to the page and
 * what it leaves alone. The window changes state and size some time after the key, so the tests
 * that press F11 poll with waitFor before comparing geometry. Long paragraphs give a different
 * wrap at a different width, which makes LineCount a sign that the text was laid out again. The
 * reader's place is therefore held as an offset into the text, since line numbers shift with the
 * wrap.
 */
#include "WindowFixture.h"

#include <FullScreen.h>

#include <QLineEdit>
#include <QMenu>

#include <chrono>
#include <functional>

namespace kvaros::test {
namespace {

class FullScreenTest : public WindowTest {
protected:
    void openParagraphs() {
        std::string text;
        for (int i = 0; i < 150; ++i) {
            text += cp1251(QStringLiteral("Абзац%1 ").arg(i, 3, 10, QLatin1Char('0')));
            // Paragraphs grow from 20 words at i = 0 to 59 at i = 39 and start again at 20 for i =
            // 40, so their wrapped heights differ across the text.
            for (int w = 0; w < 20 + i % 40; ++w) {
                text += cp1251(QStringLiteral("слово "));
            }
            text += "\r\n";
        }
        openThroughDialog(writeFile("paragraphs.txt", text));
    }

    // Polls for about two seconds at most, 200 rounds of 10 ms; qWait handles events, which lets
    // the window change between checks. The condition is called once more at the end, so it must
    // be repeatable. If it already holds, no events are handled at all.
    static bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            QTest::qWait(10);
        }
        return done();
    }

    // The top line begins at or before the place and the next line after it.
    static bool topLineHolds(std::uint64_t place) {
        const document::TextStore& store = Form1->RichEdit1->store();
        // With lines starting at 430 and 520, a place of 500 is held by the line at 430. The count
        // test keeps the last line from asking for a start beyond the index.
        return store.lineStart(TopLine) <= place &&
               (TopLine + 1 >= store.lineCount() || place < store.lineStart(TopLine + 1));
    }
};

TEST_F(FullScreenTest, F11GrowsThePageKeepsTheTopLineAndComesBack) {
    openParagraphs();
    for (const std::int32_t angle : {0, 90}) {
        turnTo(angle);
        setTop(60);
        form->DrawPage();
        const std::uint64_t place = form->RichEdit1->store().lineStart(TopLine);
        const QSize page = form->PaintBox1->size();
        const std::int32_t lines = LineCount;
        ASSERT_FALSE(form->isFullScreen());

        QTest::keyClick(form->RichEdit1, Qt::Key_F11);
        // Waits on the page's size rather than on the state, because the checks below read the new
        // layout.
        ASSERT_TRUE(waitFor([&] { return form->PaintBox1->size() != page; })) << angle;
        EXPECT_TRUE(form->isFullScreen()) << angle;
        // On a 1920 by 1080 screen with a menu bar 24 high this gives 1899 by 1034: 21 off the
        // width, 22 and the bar off the height.
        EXPECT_EQ(form->PaintBox1->size(), form->screen()->geometry().size() -
                                               QSize(35 - 14, 80 - 58) -
                                               QSize(0, form->menuBar()->height()))
            << angle;
        EXPECT_TRUE(form->menuBar()->isVisible());
        EXPECT_NE(LineCount, lines) << "the page was not wrapped again at " << angle;
        EXPECT_TRUE(topLineHolds(place)) << angle;
        // Nothing else changes: the angle, the bar in use, the focus, the title's rule.
        EXPECT_EQ(Angle, angle);
        EXPECT_TRUE(form->ActiveBar()->isVisible());
        EXPECT_TRUE(form->RichEdit1->hasFocus());
        EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [%1:%2]").arg(LineCount).arg(TopLine));

        QTest::keyClick(form->RichEdit1, Qt::Key_F11);
        ASSERT_TRUE(waitFor([&] { return form->PaintBox1->size() == page; })) << angle;
        EXPECT_FALSE(form->isFullScreen());
        EXPECT_EQ(LineCount, lines);
        // The reader's place did not move, so the page comes back to its very top line.
        EXPECT_TRUE(topLineHolds(place)) << angle;
        EXPECT_EQ(TopLine, 60) << angle;
        EXPECT_EQ(Angle, angle);
    }
}

// Presses with no events handled between them, as a burst comes: the window ends full screen
// after an odd count and otherwise as it was, maximised or normal at its place and size.
TEST_F(FullScreenTest, BurstsOfF11ComeBackToTheStateBefore) {
    openParagraphs();
    const QRect normal(40, 30, 700, 500);
    for (const bool maximised : {true, false}) {
        form->showNormal();
        form->setGeometry(normal);
        if (maximised) {
            form->showMaximized();
        }
        // Leaving the maximised state reaches the geometry a moment after the state.
        ASSERT_TRUE(waitFor([&] {
            // Maximised needs a geometry other than normal, not maximised needs exactly normal;
            // the state alone would let the test record a rectangle still about to change.
            return form->isMaximized() == maximised && (form->geometry() == normal) != maximised;
        })) << maximised;
        QApplication::processEvents();
        const QRect before = form->geometry();
        for (const int presses : {1, 2, 51, 200}) {
            for (int i = 0; i < presses; ++i) {
                QTest::keyClick(form->RichEdit1, Qt::Key_F11);
            }
            const bool full = presses % 2 == 1;
            EXPECT_TRUE(waitFor([&] {
                return form->isFullScreen() == full &&
                       form->geometry() == (full ? form->screen()->geometry() : before);
            })) << maximised
                << " " << presses;
            // The extra press after an odd count brings the window back, so the next count starts
            // from the same state and the rectangle in before stays valid.
            if (full) {
                QTest::keyClick(form->RichEdit1, Qt::Key_F11);
            }
            // An even burst may match the state and geometry while a request is still under way;
            // waiting for none pending keeps it from running into the next burst.
            EXPECT_TRUE(waitFor([&] {
                return !form->isFullScreen() && form->geometry() == before &&
                       !fullScreenRequestPending(*form);
            })) << maximised
                << " " << presses;
            EXPECT_EQ(form->isMaximized(), maximised) << presses;
            // Laid out for the size it came back to.
            const navigation::Box page =
                navigation::windowGeometry({form->client()->width(), form->client()->height()},
                                           Angle)
                    .paintArea;
            // The expected size is computed from the client area as it is now, so a page still
            // laid out for full screen fails even when the window is back.
            EXPECT_EQ(form->PaintBox1->size(), QSize(page.width, page.height))
                << maximised << " " << presses;
        }
    }
}

TEST_F(FullScreenTest, F11WorksFromTheSearchFieldAndTypesNothing) {
    form->N13->trigger();
    form->Edit1->setFocus();
    QTest::keyClick(form->Edit1, Qt::Key_F11);
    ASSERT_TRUE(waitFor([&] { return form->isFullScreen(); }));
    EXPECT_TRUE(form->Edit1->text().isEmpty());
    EXPECT_TRUE(form->Panel2->isVisible());
    QTest::keyClick(form->Edit1, Qt::Key_F11);
    EXPECT_TRUE(waitFor([&] { return !form->isFullScreen(); }));
}

TEST_F(FullScreenTest, MenuItemsShowNoShortcut) {
    QList<QAction*> items = form->menuBar()->actions();
    items += form->N1->actions();
    items += form->N14->actions();
    // Without the count, an empty list would pass the loop unchecked. Adding or removing a menu
    // item changes this number.
    ASSERT_EQ(items.size(), 20);
    for (const QAction* item : items) {
        EXPECT_TRUE(item->shortcut().isEmpty()) << item->text().toStdString();
        // Qt menus show the text after a tab as a shortcut and take an ampersand as the mark of a
        // mnemonic, so an empty shortcut() alone would not prove that none is shown.
        EXPECT_FALSE(item->text().contains(QLatin1Char('\t'))) << item->text().toStdString();
        EXPECT_FALSE(item->text().contains(QLatin1Char('&'))) << item->text().toStdString();
    }
}

} // namespace
} // namespace kvaros::test
