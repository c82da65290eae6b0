#pragma once

#include <QGraphicsView>

#include <cstdint>

class QGraphicsProxyWidget;

namespace kvaros::platform {

// Holds a panel over the page turned a quarter turn as the page's lines are, still a live
// control: the scene hands it the keys, the clicks (mapped back through the turn, so a click
// lands on the control drawn under it) and the wheel, and it is painted through the view's
// own painter, so its text is drawn at the screen's ratio at every angle. The host is shown
// and hidden with the panel; the panel's own geometry stays its bounds in the page's frame.
class TurnedPanel : public QGraphicsView {
public:
    // Takes the panel, which has no parent, at these bounds in the page's frame.
    TurnedPanel(QWidget* panel, const QRect& bounds, QWidget* parent);

    QWidget* panel() const { return panel_; }
    // Turns the panel by angle and puts the host at its place in the parent.
    void place(std::int32_t angle, const QRect& where);
    // The point of the panel drawn at a point of the host, and the control there.
    QPoint panelPoint(QPoint point) const;
    QWidget* controlAt(QPoint point) const;
    // The wheel over these controls goes to them only; every other wheel over the host is
    // left to the window.
    void keepWheelOver(QWidget* control) { wheelControl_ = control; }
    bool keepsWheelAt(QPoint point) const;
    // Paints the panel at once, while the event loop is held up.
    void paintNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QWidget* panel_;
    QGraphicsProxyWidget* proxy_;
    QWidget* wheelControl_ = nullptr;
};

} // namespace kvaros::platform
