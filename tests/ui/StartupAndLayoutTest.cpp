/*
 * Checks the main window as it starts and its layout afterwards: the empty page, the menu, the
 * places of page, bars and panels, the smallest size, the exit items and the scroll bar's own
 * rules. The fixture supplies a window made at 96 dots per inch, and tests that need another one
 * call makeWindow, which replaces the form. Sizes are given for the outer window; 14 pixels of its
 * width and 58 of its height are not client area.
 */
#include "WindowFixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kvaros::test {
namespace {

using StartupTest = WindowTest;

// With no file open the bar in use has the range 0 to 0. At angle 0 that bar is the vertical one,
// and the horizontal one is hidden.
TEST_F(StartupTest, EmptyPageVerticalBarAndFocusInTheStore) {
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [0:0]"));
    EXPECT_EQ(Angle, 0);
    EXPECT_EQ(TopLine, 0);
    EXPECT_EQ(LineCount, 0);
    EXPECT_TRUE(form->ScrollBar2->isVisible());
    EXPECT_FALSE(form->ScrollBar1->isVisible());
    EXPECT_EQ(form->ScrollBar2->Min(), 0);
    EXPECT_EQ(form->ScrollBar2->Max(), 0);
    EXPECT_FALSE(form->Panel1->isVisible());
    EXPECT_FALSE(form->Panel2->isVisible());
    EXPECT_FALSE(form->Panel3->isVisible());
    EXPECT_TRUE(form->RichEdit1->hasFocus());
    EXPECT_EQ(form->RichEdit1->Font().Name, QStringLiteral("Arial"));
    // 16 pixels at 96 dots per inch are 12 points: 12 * 96 / 72.
    EXPECT_EQ(form->RichEdit1->Font().Height, -16);
    EXPECT_EQ(form->LineStep(), 17);
}

TEST_F(StartupTest, MenuBarInOrderWithItsCaptions) {
    QStringList captions;
    for (const QAction* action : form->menuBar()->actions()) {
        captions << action->text();
    }
    // The comparison is exact, so the blanks in "  +" and "--  " are part of the captions.
    const QStringList expected = {
        QStringLiteral("Файл"),   QStringLiteral("Нормально"),    QStringLiteral("Влево"),
        QStringLiteral("Вправо"), QStringLiteral("Вверх ногами"), QStringLiteral("  +"),
        QStringLiteral("Шрифт"),  QStringLiteral("--  "),         QStringLiteral("Поиск"),
        QStringLiteral("Помощь"), QStringLiteral("Выход"),
    };
    EXPECT_EQ(captions, expected);
    QStringList file;
    for (const QAction* action : form->N1->actions()) {
        file << action->text();
    }
    EXPECT_EQ(file, (QStringList{QStringLiteral("Открыть"), QStringLiteral("Кодировка"),
                                 QStringLiteral("Выход")}));
    QStringList encodings;
    for (const QAction* action : form->N14->actions()) {
        encodings << action->text();
        EXPECT_TRUE(action->isCheckable());
        // Compared both ways: N15 must be checked and every other encoding must not be.
        EXPECT_EQ(action->isChecked(), action == form->N15) << action->text().toStdString();
    }
    EXPECT_EQ(encodings,
              (QStringList{QStringLiteral("Автоматически"), QStringLiteral("Windows-1251"),
                           QStringLiteral("UTF-8"), QStringLiteral("KOI8-R"),
                           QStringLiteral("CP866"), QStringLiteral("UTF-16")}));
    for (const QAction* action : form->menuBar()->actions()) {
        EXPECT_TRUE(action->isEnabled());
        EXPECT_TRUE(action->shortcut().isEmpty());
    }
}

TEST_F(StartupTest, LayoutOfTheExampleWindow) {
    // The client area is 1032 - 14 = 1018 by 776 - 58 = 718. The vertical bar takes 16 pixels and
    // the horizontal one 17, each 5 away from the page, which leaves 997 by 696.
    setOuterSize(1032, 776);
    EXPECT_EQ(form->PaintBox1->geometry(), QRect(0, 0, 997, 696));
    EXPECT_EQ(form->RichEdit1->Width(), 997);
    EXPECT_EQ(form->RichEdit1->Height(), 696);
    // The store is as large as the page but lies far below the client area: it is not seen there,
    // yet it can hold the focus.
    EXPECT_EQ(form->RichEdit1->Top(), 10000);
    EXPECT_EQ(form->ScrollBar1->geometry(), QRect(0, 701, 997, 17));
    EXPECT_EQ(form->ScrollBar2->geometry(), QRect(1002, 0, 16, 696));
    // 40 lines of 17 pixels take 680 of the 696; the 16 left are too few for another line.
    EXPECT_EQ(form->LinesPerPage(), 40);
    // The bars lie flush with the client area's right and bottom edges.
    EXPECT_EQ(form->ScrollBar2->geometry().right(), form->client()->width() - 1);
    // QRect::bottom() is the last row inside the rectangle, 701 + 17 - 1 = 717, hence the height
    // less one.
    EXPECT_EQ(form->ScrollBar1->geometry().bottom(), form->client()->height() - 1);
}

TEST_F(StartupTest, WindowCannotBeMadeSmallerThanItsMinimum) {
    // A request far below the minimum, which the window has to raise. The smallest client area is
    // 576 by 192; less 21 for gap and vertical bar and 22 for gap and horizontal bar, the page
    // keeps 555 by 170.
    form->resize(100, 100);
    QApplication::processEvents();
    EXPECT_GE(form->client()->width() + 14, 590);
    EXPECT_GE(form->client()->height() + 58, 250);
    EXPECT_GE(form->PaintBox1->width(), 555);
    EXPECT_GE(form->PaintBox1->height(), 170);
}

// At the smallest window every menu item shows on the bar, none behind the overflow button,
// at the desktop's own font, at a larger one and at a small one, which is kept as it is.
TEST_F(StartupTest, AllMenuItemsShowAtTheMinimumSize) {
    // The application font is shared by the whole process, so it is kept here and put back after
    // each case.
    const QFont desktop = QApplication::font();
    struct Case {
        const char* name;
        int points; // the desktop's font size; 0 keeps the desktop's own
    };
    const Case cases[] = {{"desktop", 0}, {"larger", 14}, {"small", 6}};
    for (const Case& c : cases) {
        if (c.points > 0) {
            QFont font = desktop;
            font.setPointSize(c.points);
            QApplication::setFont(font);
        }
        // The window is made after the font is set, so that its menu bar is fitted to that font
        // from the start.
        makeWindow(96);
        setOuterSize(590, 250);
        QMenuBar* bar = form->menuBar();
        ASSERT_EQ(bar->width(), 576) << c.name;
        // Qt's own name for the button that gathers items with no room on the bar. A bar that has
        // no such button passes as well.
        const auto* overflow = bar->findChild<QWidget*>(QStringLiteral("qt_menubar_ext_button"));
        EXPECT_TRUE(overflow == nullptr || !overflow->isVisible()) << c.name;
        QStringList captions;
        for (QAction* action : bar->actions()) {
            const QRect item = bar->actionGeometry(action);
            EXPECT_FALSE(item.isEmpty()) << c.name << " " << action->text().toStdString();
            EXPECT_TRUE(bar->rect().contains(item))
                << c.name << " " << action->text().toStdString();
            captions << action->text();
        }
        EXPECT_EQ(captions.size(), 11);
        EXPECT_EQ(captions.join(QLatin1Char('|')).toStdString(),
                  "Файл|Нормально|Влево|Вправо|Вверх ногами|  +|Шрифт|--  |Поиск|Помощь|Выход");
        // The font the application gives menu bars against the one this bar uses. The bar may
        // shrink it to fit its items but must not enlarge it, and at 6 points it has no need to
        // change it.
        const int wanted = QFontInfo(QApplication::font(bar)).pixelSize();
        const int shown = QFontInfo(bar->font()).pixelSize();
        EXPECT_LE(shown, wanted) << c.name;
        if (c.points == 6) {
            EXPECT_EQ(shown, wanted) << c.name;
        }
        QApplication::setFont(desktop);
    }
    // Leaves the fixture with a window made under the desktop's own font.
    makeWindow(96);
}

// The panels are hidden at the start but have their bounds already. Memo2's 209 by 97 with 8
// pixels on every side comes to 225 by 113, the size of Panel3.
TEST_F(StartupTest, PanelsAtTheirDesignBounds) {
    EXPECT_EQ(form->Panel1->geometry(), QRect(40, 16, 481, 169));
    EXPECT_EQ(form->Panel2->geometry(), QRect(320, 40, 233, 81));
    EXPECT_EQ(form->Panel3->geometry(), QRect(24, 16, 225, 113));
    EXPECT_EQ(form->Memo2->geometry(), QRect(8, 8, 209, 97));
    EXPECT_EQ(form->Label3->text(), QStringLiteral("..."));
    EXPECT_TRUE(form->Edit1->text().isEmpty());
}

TEST_F(StartupTest, BothExitItemsCloseTheWindow) {
    // Pointers to members, because makeWindow puts a new form in place: each item has to be taken
    // from the window just made.
    for (QAction* TForm1::*item : {&TForm1::N7, &TForm1::N3}) {
        makeWindow(96);
        ASSERT_TRUE(form->isVisible());
        (form.get()->*item)->trigger();
        EXPECT_FALSE(form->isVisible());
    }
}

TEST_F(StartupTest, ScrollBarRefusesMaxBelowMin) {
    // The lower end is 0, so -1 would turn the range round. The first call checks the type of the
    // error, the second its text.
    EXPECT_THROW(form->ScrollBar2->setMax(-1), platform::ScrollBarRangeError);
    try {
        form->ScrollBar2->setMax(-1);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Scrollbar property out of range");
    }
    form->ScrollBar2->setMax(10);
    // A position past the end is brought to the end, 25 to 10, and lowering the end to 4 takes the
    // position along.
    form->ScrollBar2->setPosition(25);
    EXPECT_EQ(form->ScrollBar2->Position(), 10);
    form->ScrollBar2->setMax(4);
    EXPECT_EQ(form->ScrollBar2->Position(), 4);
}

TEST_F(StartupTest, SettingPositionRaisesNoScrollEvent) {
    int events = 0;
    form->ScrollBar2->OnScroll = [&events](platform::ScrollBar*, int, std::int32_t&) { ++events; };
    form->ScrollBar2->setMax(50);
    form->ScrollBar2->setPosition(20);
    // This moves the position too, from 20 down to 10, and even that must not be reported as
    // scrolling.
    form->ScrollBar2->setMax(10);
    EXPECT_EQ(events, 0);
}

} // namespace
} // namespace kvaros::test
