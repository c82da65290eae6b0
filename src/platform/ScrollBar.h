#pragma once

#include <ScrollCodes.h>

#include <QScrollBar>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace kvaros::platform {

// The bar raises the codes of the scroll arithmetic.
using navigation::ScrollCode;
using enum navigation::ScrollCode;

class ScrollBarRangeError : public std::runtime_error {
public:
    ScrollBarRangeError() : std::runtime_error("Scrollbar property out of range") {}
};

// A scroll bar with the event contract the viewer is written against: every user action
// becomes one OnScroll(sender, code, scrollPos) call carrying the bar's proposal, and when the
// handler returns the bar takes scrollPos as its position. Setting Position or Max from code
// never raises OnScroll. Min is always 0; line and page steps are 1, so the thumb has the
// style's default size whatever the range.
class ScrollBar : public QScrollBar {
public:
    using ScrollHandler = std::function<void(ScrollBar* sender, int code, std::int32_t& scrollPos)>;

    ScrollBar(Qt::Orientation orientation, QWidget* parent);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    // Refuses a maximum below Min; otherwise pulls Position into the new range.
    void setMax(int max);
    int Position() const { return value(); }
    // Clamps into Min..Max.
    void setPosition(int position);

    // Runs one scroll event as a user action would: proposal clamped, handler, bar takes result.
    void raiseScroll(int code, int proposal);

    ScrollHandler OnScroll;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    void onAction(int action);
    int valueAtPoint(const QPoint& point) const;
    QRect thumbRect() const;

    QRect shownThumb_;
};

} // namespace kvaros::platform
