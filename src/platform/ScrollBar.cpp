/*
 * Turns Qt's slider signals, mouse and key releases and a Russian context menu into coded scroll
 * events. All of these paths meet in raiseScroll, which limits the proposal to the range, lets
 * OnScroll rewrite it and stores the outcome, while the plain setters bypass the handler. A
 * release or a menu choice is closed by scEndScroll with the position that was settled on. Value
 * changes also pass through sliderChange, which remembers the last thumb rectangle to decide
 * whether Qt has to repaint.
 */
#include "ScrollBar.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace kvaros::platform {

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    setRange(0, 0);
    setSingleStep(1);
    setPageStep(1);
    // With tracking on, each move of a dragged thumb triggers SliderMove; without it no scTrack
    // would arrive before the button is let go.
    setTracking(true);
    connect(this, &QAbstractSlider::actionTriggered, this,
            [this](int action) { onAction(action); });
    connect(this, &QAbstractSlider::sliderReleased, this,
            [this] { raiseScroll(scPosition, sliderPosition()); });
}

void ScrollBar::setMax(int max) {
    // Qt lowers the minimum to meet a smaller maximum, so setMax(-1) would otherwise leave the
    // range -1..-1 instead of keeping the minimum at 0.
    if (max < minimum()) {
        throw ScrollBarRangeError();
    }
    setMaximum(max);
}

void ScrollBar::setPosition(int position) {
    setValue(std::clamp(position, minimum(), maximum()));
}

// The handler gets pos by reference and may push it out of range, so it is clamped again
// afterwards: in 0..10 a proposal of 11 reaches the handler as 10, and an answer of 14 still
// leaves the bar at 10. With no handler the clamped proposal is applied.
void ScrollBar::raiseScroll(int code, int proposal) {
    std::int32_t pos = std::clamp(proposal, minimum(), maximum());
    if (OnScroll) {
        OnScroll(this, code, pos);
    }
    // setValue moves value and slider position together and raises no action, so the handler
    // is never re-entered; inside actionTriggered Qt then applies this same position.
    setPosition(pos);
}

void ScrollBar::onAction(int action) {
    int code = -1;
    switch (action) {
    case SliderSingleStepSub:
        code = scLineUp;
        break;
    case SliderSingleStepAdd:
        code = scLineDown;
        break;
    case SliderPageStepSub:
        code = scPageUp;
        break;
    case SliderPageStepAdd:
        code = scPageDown;
        break;
    // Qt reports a turn of the wheel as SliderMove too, so it arrives as scTrack just like a drag.
    case SliderMove:
        code = scTrack;
        break;
    case SliderToMinimum:
        code = scTop;
        break;
    case SliderToMaximum:
        code = scBottom;
        break;
    default:
        return;
    }
    // In this signal the slider position already holds Qt's proposal.
    raiseScroll(code, sliderPosition());
}

void ScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first because it ends a drag and emits sliderReleased: the handler then
    // sees scPosition before scEndScroll.
    QScrollBar::mouseReleaseEvent(event);
    raiseScroll(scEndScroll, value());
}

void ScrollBar::keyReleaseEvent(QKeyEvent* event) {
    QScrollBar::keyReleaseEvent(event);
    // A held key sends a release with each repeat; only the real one ends the scroll.
    if (!event->isAutoRepeat()) {
        raiseScroll(scEndScroll, value());
    }
}

QRect ScrollBar::thumbRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

// Painting a bar costs about a millisecond, as much as a page; on a long text most steps
// leave the thumb on the same pixels, and then there is nothing to repaint.
void ScrollBar::sliderChange(SliderChange change) {
    if (change == SliderValueChange) {
        const QRect thumb = thumbRect();
        if (thumb == shownThumb_) {
            // Only Qt's reaction is skipped, as the value has already changed. With a maximum of
            // 100000 over 500 pixels of travel, about 200 steps share a pixel.
            return;
        }
        shownThumb_ = thumb;
    } else {
        // An empty rectangle matches no drawn thumb, so the next value change is passed on to Qt.
        shownThumb_ = QRect();
    }
    QScrollBar::sliderChange(change);
}

// Finds the value that centres the thumb on the point. With a groove starting at 16 and 200 long,
// a thumb of 20 and a range of 0..90, the span is 180; a point at 116 gives 116 - 16 - 10 = 90,
// half the span, so the value is 45.
int ScrollBar::valueAtPoint(const QPoint& point) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    const QRect slider =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const bool horizontal = orientation() == Qt::Horizontal;
    const int length = horizontal ? slider.width() : slider.height();
    const int start = horizontal ? groove.x() : groove.y();
    const int span = (horizontal ? groove.width() : groove.height()) - length;
    const int at = (horizontal ? point.x() : point.y()) - start - length / 2;
    // A thumb that fills the groove leaves a span of 0; the lower limit of 1 keeps the scale
    // positive.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), at, std::max(span, 1),
                                           option.upsideDown);
}

// The toolkit's own menu is in English and moves the bar without a scroll action, so the
// page would not follow; this one speaks Russian and goes through OnScroll.
void ScrollBar::contextMenuEvent(QContextMenuEvent* event) {
    const bool horizontal = orientation() == Qt::Horizontal;
    QMenu menu(this);
    QAction* here = menu.addAction(QStringLiteral("Прокрутить сюда"));
    menu.addSeparator();
    QAction* top =
        menu.addAction(horizontal ? QStringLiteral("В левый край") : QStringLiteral("В начало"));
    QAction* bottom =
        menu.addAction(horizontal ? QStringLiteral("В правый край") : QStringLiteral("В конец"));
    menu.addSeparator();
    QAction* pageBack = menu.addAction(horizontal ? QStringLiteral("На страницу влево")
                                                  : QStringLiteral("На страницу вверх"));
    QAction* pageForward = menu.addAction(horizontal ? QStringLiteral("На страницу вправо")
                                                     : QStringLiteral("На страницу вниз"));
    menu.addSeparator();
    QAction* lineBack = menu.addAction(horizontal ? QStringLiteral("Прокрутить влево")
                                                  : QStringLiteral("Прокрутить вверх"));
    QAction* lineForward = menu.addAction(horizontal ? QStringLiteral("Прокрутить вправо")
                                                     : QStringLiteral("Прокрутить вниз"));
    const QPoint at = event->pos();
    QAction* chosen = menu.exec(event->globalPos());
    // A menu closed without a choice raises nothing, not even scEndScroll.
    if (chosen == nullptr) {
        return;
    }
    if (chosen == here) {
        raiseScroll(scPosition, valueAtPoint(at));
    } else if (chosen == top) {
        raiseScroll(scTop, minimum());
    } else if (chosen == bottom) {
        raiseScroll(scBottom, maximum());
    } else if (chosen == pageBack) {
        // Page entries propose a move of 1, the bar's page step; the code tells the handler that a
        // page was meant. At position 0 the proposal of -1 is clamped to 0, yet the handler is
        // still called.
        raiseScroll(scPageUp, value() - 1);
    } else if (chosen == pageForward) {
        raiseScroll(scPageDown, value() + 1);
    } else if (chosen == lineBack) {
        raiseScroll(scLineUp, value() - 1);
    } else if (chosen == lineForward) {
        raiseScroll(scLineDown, value() + 1);
    }
    // value() is read afresh here, so it includes whatever the handler made of the event before.
    raiseScroll(scEndScroll, value());
}

} // namespace kvaros::platform
