#include "TurnedPanel.h"

#include "ScreenFlush.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QWheelEvent>

namespace kvaros::platform {

namespace {

// Maps the panel's own w x h to the turned panel, counter-clockwise as the page turns.
QTransform turnOf(std::int32_t angle, qreal w, qreal h) {
    switch (angle) {
    case 90:
        return {0, -1, 1, 0, 0, w};
    case 180:
        return {-1, 0, 0, -1, w, h};
    case 270:
        return {0, 1, -1, 0, h, 0};
    default:
        return {};
    }
}

} // namespace

TurnedPanel::TurnedPanel(QWidget* panel, const QRect& bounds, QWidget* parent)
    : QGraphicsView(parent), panel_(panel) {
    auto* scene = new QGraphicsScene(this);
    // A handful of items: the index would only put off what a shown panel paints.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    scene->setPalette(parent->palette());
    scene->setFont(parent->font());
    setScene(scene);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setBackgroundBrush(parent->palette().window());
    // Files dropped on a panel open as anywhere on the window.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    panel->setGeometry(bounds);
    proxy_ = scene->addWidget(panel);
    proxy_->setPos(bounds.topLeft());
    proxy_->setCacheMode(QGraphicsItem::ItemCoordinateCache);
    panel->installEventFilter(this);
    setVisible(false);
    place(0, bounds);
}

void TurnedPanel::place(std::int32_t angle, const QRect& where) {
    angle_ = angle;
    const QSizeF size = proxy_->size();
    proxy_->setTransform(turnOf(angle, size.width(), size.height()));
    scene()->setSceneRect(proxy_->sceneBoundingRect());
    setGeometry(where);
}

QWidget* TurnedPanel::controlAt(QPoint point) const {
    const QPointF inPanel = proxy_->mapFromScene(mapToScene(point));
    QWidget* child = panel_->childAt(inPanel.toPoint());
    return child != nullptr ? child : panel_;
}

bool TurnedPanel::keepsWheelAt(QPoint point) const {
    if (wheelControl_ == nullptr) {
        return false;
    }
    QWidget* under = controlAt(point);
    return under == wheelControl_ || wheelControl_->isAncestorOf(under);
}

void TurnedPanel::paintNow() {
    platform::paintNow(viewport());
}

bool TurnedPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        setVisible(event->type() == QEvent::Show);
        // The view takes its new size and scene in from events it posts itself; a panel shown
        // while the event loop is held up (the wait notice) must paint at once all the same.
        QCoreApplication::sendPostedEvents(viewport());
    }
    return QGraphicsView::eventFilter(watched, event);
}

// A wheel the panel's controls leave (a text at its end) stops here, never reaching the page.
void TurnedPanel::wheelEvent(QWheelEvent* event) {
    QGraphicsView::wheelEvent(event);
    event->accept();
}

} // namespace kvaros::platform
