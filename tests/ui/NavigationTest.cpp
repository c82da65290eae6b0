/*
 * Feeds keys, wheel events, bar actions and a thumb drag to a window that shows 300 numbered
 * lines, and checks where the page ends up. A test usually sets the angle and a known top line,
 * sends the input, then compares TopLine with the active bar's position, the title or the focus.
 * Angle, TopLine and LineCount are state shared with the window, so they are read after the input
 * has been handled. At 180 and 270 degrees the bar runs against the lines, and its position is
 * LineCount minus TopLine.
 */
#include "WindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

namespace kvaros::test {
namespace {

class NavigationTest : public WindowTest {
protected:
    // The ASSERT makes a failed load stop here: googletest skips the test body after a fatal
    // failure in SetUp, and the tests below rely on the number 300.
    void SetUp() override {
        WindowTest::SetUp();
        openThroughDialog(writeFile("lines.txt", numberedLines(300)));
        ASSERT_EQ(LineCount, 300);
    }

    // sendEvent delivers the event before it returns, so the caller can check the result on the
    // next line. The pixel delta stays empty and only the angle delta is set; 120 is one notch,
    // and a negative value scrolls forward.
    void sendWheel(QWidget* target, int delta) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(NavigationTest, KeysMoveInReadingOrderAtEveryAngle) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::int32_t delta; // in lines; the page step is LinesPerPage
        bool page;
    };
    // Shift with Down and Control with PageDown must act like the bare keys, while Left, Right,
    // Home and End must leave the top line alone.
    const Case cases[] = {
        {Qt::Key_Down, Qt::NoModifier, 1, false},
        {Qt::Key_Up, Qt::NoModifier, -1, false},
        {Qt::Key_PageDown, Qt::NoModifier, 1, true},
        {Qt::Key_PageUp, Qt::NoModifier, -1, true},
        {Qt::Key_Down, Qt::ShiftModifier, 1, false},
        {Qt::Key_PageDown, Qt::ControlModifier, 1, true},
        {Qt::Key_Left, Qt::NoModifier, 0, false},
        {Qt::Key_Right, Qt::NoModifier, 0, false},
        {Qt::Key_Home, Qt::NoModifier, 0, false},
        {Qt::Key_End, Qt::NoModifier, 0, false},
    };
    for (const std::int32_t angle : {0, 90, 180, 270}) {
        turnTo(angle);
        form->RichEdit1->setFocus();
        for (const Case& c : cases) {
            setTop(100);
            form->RichEdit1->setFocus();
            QTest::keyClick(form->RichEdit1, c.key, c.modifiers);
            // The page size is asked for after the turn because it depends on the angle. With 39
            // lines to a page, PageDown expects 139 and PageUp 61.
            const std::int32_t step = c.page ? form->LinesPerPage() : 1;
            EXPECT_EQ(TopLine, 100 + c.delta * step) << "key " << c.key << " at " << angle;
            const std::int32_t position =
                navigation::barPositionOfTopLine(Angle, TopLine, LineCount);
            EXPECT_EQ(form->ActiveBar()->Position(), position)
                << "key " << c.key << " at " << angle;
            EXPECT_TRUE(form->RichEdit1->hasFocus());
        }
    }
}

TEST_F(NavigationTest, ThumbMovesAtEveryAngleTheWayTheLinesFollow) {
    // Down at the four angles: the vertical thumb goes down at 0 and up at 180, the
    // horizontal one right at 90 and left at 270.
    for (const std::int32_t angle : {0, 90, 180, 270}) {
        turnTo(angle);
        form->RichEdit1->setFocus();
        setTop(100);
        const int before = form->ActiveBar()->Position();
        QTest::keyClick(form->RichEdit1, Qt::Key_Down);
        const int moved = form->ActiveBar()->Position() - before;
        // When the top line goes from 100 to 101, the bar goes from 100 to 101 at 0 and 90, but
        // from 200 to 199 at 180 and 270.
        EXPECT_EQ(moved, angle == 0 || angle == 90 ? 1 : -1) << angle;
    }
}

TEST_F(NavigationTest, KeysAtTheEndsRedrawWithoutMoving) {
    struct Case {
        std::int32_t top;
        Qt::Key key;
    };
    // 300 is a legal top line although the last line has index 299: the range ends at LineCount
    // itself.
    const Case cases[] = {
        {0, Qt::Key_Up}, {0, Qt::Key_PageUp}, {300, Qt::Key_Down}, {300, Qt::Key_PageDown}};
    for (const Case& c : cases) {
        setTop(c.top);
        // Only a redraw writes the title again.
        form->setWindowTitle(QStringLiteral("x"));
        QTest::keyClick(form->RichEdit1, c.key);
        EXPECT_EQ(TopLine, c.top) << c.key;
        EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [300:%1]").arg(c.top)) << c.key;
    }
}

TEST_F(NavigationTest, WheelStepsFiveLinesANotchWithTheRemainderCarried) {
    struct Step {
        int delta;
        std::int32_t top;
    };
    // The steps run on from one another with no reset, so their order matters. From 115, the first
    // 60 is half a notch and moves nothing; the second completes it and goes back five lines to
    // 110. The two steps of -60 do the same forward, to 115.
    const Step steps[] = {{-120, 105}, {-240, 115}, {60, 115},  {60, 110},
                          {-60, 110},  {-60, 115},  {-120, 120}};
    setTop(100);
    for (const Step& s : steps) {
        sendWheel(form->PaintBox1, s.delta);
        EXPECT_EQ(TopLine, s.top) << s.delta;
    }
}

// Each notch is five runs of the scroll handler, but the user only ever sees the last: a
// wheel event of two notches draws the page once and writes the title once, and what it
// shows is the page of the final top line, with the bar and title matching it.
TEST_F(NavigationTest, AWheelEventShowsOnePageForTheFinalTopLine) {
    for (const std::int32_t angle : {0, 90}) {
        turnTo(angle);
        setTop(100);
        form->DrawPage();
        QApplication::processEvents();
        // Every page drawn writes its own title ("[300:101]", "[300:102]", ...), so one title
        // change is one page drawn.
        std::vector<QString> titles;
        const QMetaObject::Connection watch =
            QObject::connect(form.get(), &QWidget::windowTitleChanged,
                             [&titles](const QString& t) { titles.push_back(t); });
        sendWheel(form->PaintBox1, -240);
        // The lambda holds a reference to titles, which ends with this pass, and the draws below
        // write titles too, so the connection is cut first.
        QObject::disconnect(watch);
        EXPECT_EQ(TopLine, 110) << angle;
        ASSERT_EQ(titles.size(), 1u) << angle;
        EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [300:110]"));
        EXPECT_EQ(form->ActiveBar()->Position(),
                  navigation::barPositionOfTopLine(Angle, TopLine, LineCount));
        const QImage shown = form->PaintBox1->page().copy();
        setTop(0);
        form->DrawPage();
        setTop(110);
        form->DrawPage();
        EXPECT_TRUE(shown == form->PaintBox1->page()) << angle;
    }
}

TEST_F(NavigationTest, WheelNearTheEndStopsAtTheCount) {
    setTop(298);
    sendWheel(form->PaintBox1, -120);
    EXPECT_EQ(TopLine, 300);
}

TEST_F(NavigationTest, WheelOverTheSearchFieldOrABarMovesThePageAndFocusesTheStore) {
    form->N13->trigger();
    for (QWidget* target : std::initializer_list<QWidget*>{form->Edit1, form->ScrollBar2}) {
        setTop(100);
        target->setFocus();
        // Without this check the final focus test could pass merely because the store had the
        // focus all along.
        ASSERT_TRUE(target->hasFocus());
        wheelDrawn(target, -120);
        EXPECT_EQ(TopLine, 105);
        EXPECT_EQ(form->ScrollBar2->Position(), 105);
        EXPECT_TRUE(form->RichEdit1->hasFocus());
    }
}

// The help text takes the wheel over it for itself, at its end too: the page stays.
TEST_F(NavigationTest, WheelOverTheHelpTextScrollsOnlyTheText) {
    form->N12->trigger();
    QScrollBar* helpBar = form->Memo1->verticalScrollBar();
    ASSERT_GT(helpBar->maximum(), 0);
    for (const std::int32_t angle : {0, 90, 180, 270}) {
        turnTo(angle);
        for (QWidget* target : std::initializer_list<QWidget*>{form->Memo1->viewport(),
                                                               form->Memo1->verticalScrollBar()}) {
            setTop(100);
            helpBar->setValue(0);
            wheelDrawn(target, -120);
            EXPECT_EQ(TopLine, 100) << angle;
            EXPECT_GT(helpBar->value(), 0) << angle;
            // The notches are meant to run on after the text has reached its end. Qt hands a wheel
            // event that a widget ignores to its parent, so this is where the page could begin to
            // move.
            for (int i = 0; i < 20; ++i) {
                wheelDrawn(target, -120);
            }
            EXPECT_EQ(helpBar->value(), helpBar->maximum()) << angle;
            EXPECT_EQ(TopLine, 100) << angle;
            wheelDrawn(target, 120);
            EXPECT_EQ(TopLine, 100) << angle;
            EXPECT_LT(helpBar->value(), helpBar->maximum()) << angle;
        }
        // Beside the text, over the panel's heading, the wheel moves the page as anywhere.
        wheelDrawn(form->Label1, -120);
        EXPECT_EQ(TopLine, 105) << angle;
    }
}

TEST_F(NavigationTest, WheelAtEveryAngleMovesForward) {
    for (const std::int32_t angle : {0, 90, 180, 270}) {
        turnTo(angle);
        form->RichEdit1->setFocus();
        setTop(50);
        // Forward means a higher line number whatever the angle. At 180 the bar goes from 250 to
        // 245 while the top line goes from 50 to 55.
        sendWheel(form->PaintBox1, -120);
        EXPECT_EQ(TopLine, 55) << angle;
        sendWheel(form->PaintBox1, 120);
        EXPECT_EQ(TopLine, 50) << angle;
    }
}

// A real drag of the thumb: the page follows the thumb and both end at the release point.
TEST_F(NavigationTest, DraggingTheThumbMovesThePageWithIt) {
    platform::ScrollBar* bar = form->ScrollBar2;
    // The thumb's rectangle comes from the style, which needs the bar's state in an option. It is
    // filled in by hand because QScrollBar keeps its own initStyleOption protected.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = 1;
    option.pageStep = 1;
    option.subControls = QStyle::SC_All;
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, bar);
    ASSERT_TRUE(thumb.isValid());
    const QPoint start = thumb.center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, start);
    std::vector<std::int32_t> tops;
    for (int dy = 40; dy <= 200; dy += 40) {
        // A move has no button of its own, hence NoButton; the left button being held goes into
        // the set of pressed buttons, without which the bar would not treat this as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, dy)),
                         bar->mapToGlobal(QPointF(start + QPoint(0, dy))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        EXPECT_EQ(TopLine, bar->value()) << dy;
        tops.push_back(TopLine);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, 200));
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    // Equal neighbours count as sorted, so a page that never moved would pass the line above; this
    // rules it out.
    EXPECT_GT(tops.back(), 0);
    EXPECT_EQ(TopLine, bar->value());
    EXPECT_EQ(TopLine, tops.back());
    EXPECT_TRUE(form->RichEdit1->hasFocus());
}

TEST_F(NavigationTest, ArrowAndTroughClicksOnTheBar) {
    platform::ScrollBar* bar = form->ScrollBar2;
    setTop(100);
    // The bar's lower arrow: one line forward; a click in the trough after the thumb: a page.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(TopLine, 101);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(TopLine, 101 + form->LinesPerPage());
    EXPECT_EQ(bar->value(), TopLine);
    // The bar's maximum is the line count with no page taken off, so it leads to 300 and not to
    // the last full page.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(TopLine, 300);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(TopLine, 0);
    EXPECT_TRUE(form->RichEdit1->hasFocus());
}

TEST_F(NavigationTest, FocusedBarKeysScrollAndHandTheFocusToTheStore) {
    setTop(100);
    form->ScrollBar2->setFocus();
    QTest::keyClick(form->ScrollBar2, Qt::Key_Down);
    EXPECT_EQ(TopLine, 101);
    EXPECT_TRUE(form->RichEdit1->hasFocus());
}

TEST_F(NavigationTest, EndOfScrollingChangesNothing) {
    setTop(100);
    form->ScrollBar2->setFocus();
    form->setWindowTitle(QStringLiteral("not redrawn"));
    // The position is passed by reference, so a handler that wrote the current position, 100,
    // would be caught by the 7. The title set above shows up a redraw in the same way.
    std::int32_t pos = 7;
    form->ScrollBar2Scroll(form->ScrollBar2, platform::scEndScroll, pos);
    EXPECT_EQ(TopLine, 100);
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(title(), QStringLiteral("not redrawn"));
    EXPECT_TRUE(form->ScrollBar2->hasFocus());
}

} // namespace
} // namespace kvaros::test
