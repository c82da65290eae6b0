#include "WindowFixture.h"

#include <ScreenFlush.h>
#include <TurnedPanel.h>

#include <QAccessible>
#include <QBackingStore>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kvaros::test {
namespace {

class TurnedPanelsTest : public WindowTest {
protected:
    // 100 short lines; the word is on lines 5, 20 and 60.
    void openHundred() {
        std::string text;
        for (int i = 0; i < 100; ++i) {
            QString line = QStringLiteral("строка %1").arg(i);
            if (i == 5 || i == 20 || i == 60) {
                line += QStringLiteral(" тут Искомое");
            }
            text += cp1251(line) + "\r\n";
        }
        openThroughDialog(writeFile("hundred.txt", text));
        ASSERT_EQ(LineCount, 100);
    }

    // The panel's place in the client area by the placing rule.
    QRect placeOf(const QWidget* panel) const {
        const QRect b = panel->geometry();
        const navigation::Box place =
            navigation::panelPlace({b.x(), b.y(), b.width(), b.height()}, Angle,
                                   {form->PaintBox1->width(), form->PaintBox1->height()});
        return {place.left, place.top, place.width, place.height};
    }

    // Pixels of the window as last painted, in client coordinates, that are not the face.
    int inkOnScreen(const QRect& area) const {
        const auto* shot = static_cast<const QImage*>(form->backingStore()->paintDevice());
        const QPoint origin = form->client()->mapTo(form.get(), QPoint(0, 0));
        const double ratio = shot->devicePixelRatio();
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QPoint at((QPointF(origin + QPoint(x, y)) * ratio).toPoint());
                if (shot->rect().contains(at) && shot->pixelColor(at) != form->pageColour()) {
                    ++ink;
                }
            }
        }
        return ink;
    }
};

// At every angle each panel lies at its bounds from the reading corner, the search panel
// above the help panel; the text typed into it stays through the turns.
TEST_F(TurnedPanelsTest, PanelsLieAtTheirBoundsFromTheReadingCornerAtEveryAngle) {
    form->N12->trigger();
    form->N13->trigger();
    form->Edit1->setText(QStringLiteral("слово"));
    for (const Turn& turn : kTurns) {
        (form.get()->*turn.command)->trigger();
        for (QWidget* panel : {form->Panel1, form->Panel2, form->Panel3}) {
            EXPECT_EQ(form->panelHost(panel)->geometry(), placeOf(panel)) << turn.angle;
        }
        EXPECT_EQ(form->Panel1->geometry(), QRect(40, 16, 481, 169));
        EXPECT_EQ(form->Panel2->geometry(), QRect(320, 40, 233, 81));
        // Where they overlap the search panel is the one under the pointer.
        EXPECT_TRUE(
            form->panelHost(form->Panel2)->isAncestorOf(underPointer(drawnCentre(form->Button3))))
            << turn.angle;
        EXPECT_TRUE(form->RichEdit1->hasFocus()) << turn.angle;
        // A resize keeps them at the reading corner, wherever it has gone.
        setOuterSize(900, 700);
        EXPECT_EQ(form->panelHost(form->Panel2)->geometry(), placeOf(form->Panel2)) << turn.angle;
        setOuterSize(1032, 776);
    }
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("слово"));
}

// The controls take clicks and keys where they are drawn: a word pasted into the turned
// field is found by a click on the turned "Искать вниз", and by "Искать вверх" back.
TEST_F(TurnedPanelsTest, TheTurnedSearchPanelIsUsedByMouseAndKeys) {
    openHundred();
    for (const Turn& turn : kTurns) {
        (form.get()->*turn.command)->trigger();
        setTop(0);
        form->N13->trigger();
        form->Edit1->clear();
        clickDrawn(form->Edit1);
        ASSERT_TRUE(form->Edit1->hasFocus()) << turn.angle;
        QApplication::clipboard()->setText(QStringLiteral("искомое"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(form->Edit1->text(), QStringLiteral("искомое")) << turn.angle;
        clickDrawn(form->Button3);
        EXPECT_EQ(TopLine, 5) << turn.angle;
        EXPECT_EQ(form->Label3->text(), QStringLiteral("5 стр.")) << turn.angle;
        EXPECT_TRUE(form->RichEdit1->hasFocus()) << turn.angle;
        clickDrawn(form->Button3);
        EXPECT_EQ(TopLine, 20) << turn.angle;
        clickDrawn(form->Button2);
        EXPECT_EQ(TopLine, 5) << turn.angle;
        // Tab walks the panel in its own order, from the field on.
        clickDrawn(form->Edit1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(form->Button2->hasFocus()) << turn.angle;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(form->Button3->hasFocus()) << turn.angle;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(TopLine, 20) << turn.angle;
        clickDrawn(form->Button4);
        EXPECT_FALSE(form->Panel2->isVisible()) << turn.angle;
        EXPECT_TRUE(form->ActiveBar()->hasFocus()) << turn.angle;
    }
}

// The help panel's close button and scroll bar are where they are drawn.
TEST_F(TurnedPanelsTest, TheTurnedHelpPanelClosesAndScrollsWhereDrawn) {
    QScrollBar* helpBar = form->Memo1->verticalScrollBar();
    for (const Turn& turn : kTurns) {
        (form.get()->*turn.command)->trigger();
        form->N12->trigger();
        helpBar->setValue(0);
        // Tab goes from the bar in use into the panel, in the panel's own order.
        form->ActiveBar()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(form->Button1->hasFocus()) << turn.angle;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(form->Memo1->hasFocus()) << turn.angle;
        // The lower arrow of the text's bar, near its bottom end.
        clickDrawn(helpBar);
        const QPoint arrow = drawnAt(helpBar, QPoint(helpBar->width() / 2, helpBar->height() - 4));
        QWidget* under = underPointer(arrow);
        QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier,
                          under->mapFrom(form->client(), arrow));
        EXPECT_GT(helpBar->value(), 0) << turn.angle;
        clickDrawn(form->Button1);
        EXPECT_FALSE(form->Panel1->isVisible()) << turn.angle;
        EXPECT_TRUE(form->ActiveBar()->hasFocus()) << turn.angle;
    }
}

// The notice of an open from a turned page shows turned at the reading corner during the
// pause, painted at once though events wait; the page then shows upright.
TEST_F(TurnedPanelsTest, TheNoticeOfAnOpenAtTwoSeventyIsTurnedDuringThePause) {
    const std::string path = writeFile("three.txt", "one\r\ntwo\r\nthree\r\n");
    turnTo(270);
    QRect where;
    int inkThere = -1;
    int inkUpright = -1;
    dialogs.duringPause = [&] {
        where = form->panelHost(form->Panel3)->geometry();
        inkThere = inkOnScreen(where.adjusted(4, 4, -4, -4));
        inkUpright = inkOnScreen(QRect(24, 16, 100, 100));
    };
    openThroughDialog(path);
    EXPECT_EQ(where, QRect(form->PaintBox1->width() - 129, 24, 113, 225));
    EXPECT_GT(inkThere, 2000);
    EXPECT_EQ(inkUpright, 0);
    EXPECT_EQ(Angle, 0);
    EXPECT_FALSE(form->Panel3->isVisible());
}

// A file read again in another encoding keeps the angle and the place; "Открыть" of the same
// file keeps the place but shows it upright.
TEST_F(TurnedPanelsTest, AnEncodingChosenByHandKeepsTheAngle) {
    openHundred();
    turnTo(90);
    setTop(0);
    form->N13->trigger();
    form->Edit1->setText(QStringLiteral("искомое"));
    clickDrawn(form->Button3);
    ASSERT_EQ(TopLine, 5);
    const std::string line(form->RichEdit1->lineText(TopLine));
    form->N19->trigger(); // CP866
    EXPECT_EQ(Angle, 90);
    EXPECT_TRUE(form->ScrollBar1->isVisible());
    EXPECT_FALSE(form->ScrollBar2->isVisible());
    EXPECT_EQ(TopLine, 5);
    EXPECT_EQ(form->ScrollBar1->Position(), navigation::barPositionOfTopLine(90, 5, LineCount));
    EXPECT_EQ(form->panelHost(form->Panel2)->geometry(), placeOf(form->Panel2));
    form->N16->trigger(); // Windows-1251 again: the same line
    EXPECT_EQ(Angle, 90);
    EXPECT_EQ(form->RichEdit1->lineText(TopLine), line);
    openThroughDialog(form->shownFileName());
    EXPECT_EQ(Angle, 0);
    EXPECT_EQ(TopLine, 5);
    EXPECT_EQ(form->panelHost(form->Panel2)->geometry(), QRect(320, 40, 233, 81));
}

// A text field's own menu shows upright at the pointer, a window of its own, not turned into
// the panel's small view; its items act on the field.
TEST_F(TurnedPanelsTest, AFieldsMenuShowsUprightAtThePointer) {
    form->N12->trigger();
    form->N13->trigger();
    turnTo(90);
    form->Edit1->clear();
    QApplication::clipboard()->setText(QStringLiteral("слово"));
    for (QWidget* field : {static_cast<QWidget*>(form->Edit1), form->Memo1->viewport()}) {
        const QPoint at = drawnCentre(field);
        QWidget* under = underPointer(at);
        const QPoint local = under->mapFrom(form->client(), at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, under->mapToGlobal(local));
        QApplication::sendEvent(under, &event);
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && qobject_cast<QMenu*>(w) != nullptr) {
                menu = static_cast<QMenu*>(w);
            }
        }
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->graphicsProxyWidget(), nullptr);
        EXPECT_EQ(menu->pos(), under->mapToGlobal(local));
        if (field == form->Edit1) {
            QAction* paste = nullptr;
            for (QAction* item : menu->actions()) {
                if (item->text().contains(QStringLiteral("Paste")) ||
                    item->text().contains(QStringLiteral("Вставить"))) {
                    paste = item;
                }
            }
            ASSERT_NE(paste, nullptr);
            paste->trigger();
            EXPECT_EQ(form->Edit1->text(), QStringLiteral("слово"));
        }
        menu->close();
        QApplication::processEvents();
    }
}

// Assistive technology finds a shown panel inside the window, at every angle, with the names
// its controls had, and from a control its way back to the window.
TEST_F(TurnedPanelsTest, AShownPanelIsReadInsideTheWindow) {
    form->N13->trigger();
    for (const Turn& turn : kTurns) {
        (form.get()->*turn.command)->trigger();
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
        ASSERT_NE(window, nullptr);
        // Down from the window, as a screen reader walks it.
        std::vector<QAccessibleInterface*> open{window};
        bool found = false;
        while (!open.empty() && !found) {
            QAccessibleInterface* item = open.back();
            open.pop_back();
            found = item->object() == form->Edit1;
            for (int i = 0; i < item->childCount(); ++i) {
                if (QAccessibleInterface* child = item->child(i)) {
                    open.push_back(child);
                }
            }
        }
        EXPECT_TRUE(found) << turn.angle;
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(form->Edit1);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Поиск :"));
        QAccessibleInterface* up = field;
        for (int i = 0; i < 8 && up != nullptr && up->object() != form.get(); ++i) {
            up = up->parent();
        }
        ASSERT_NE(up, nullptr) << turn.angle;
        EXPECT_EQ(up->object(), form.get()) << turn.angle;
        // A group of controls where the panel is drawn, its host named as it is.
        QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(form->Panel2);
        EXPECT_EQ(panel->role(), QAccessible::Grouping);
        EXPECT_EQ(panel->parent()->text(QAccessible::Name), panel->text(QAccessible::Name));
        const QWidget* host = form->panelHost(form->Panel2);
        EXPECT_EQ(panel->rect(), QRect(host->mapToGlobal(QPoint(0, 0)), host->size()))
            << turn.angle;
    }
    form->Button4->click();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->panelHost(form->Panel2))->childCount(),
              0);
}

} // namespace
} // namespace kvaros::test
