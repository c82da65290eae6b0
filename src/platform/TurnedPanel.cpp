#include "TurnedPanel.h"

#include "ScreenFlush.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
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

// The scene holds the panel as a window of its own, which assistive technology would find
// nowhere. It is read where it lies: the host a pane of the window, holding the panel, a
// group of controls, not a window.
class HostInterface : public QAccessibleWidget {
public:
    explicit HostInterface(TurnedPanel* host) : QAccessibleWidget(host, QAccessible::Pane) {}
    int childCount() const override { return panel()->isVisible() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && childCount() == 1 ? QAccessible::queryAccessibleInterface(panel())
                                               : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == panel() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return rect().contains(x, y) ? child(0) : nullptr;
    }
    // Named as the panel it holds.
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? panel()->accessibleName() : QAccessibleWidget::text(t);
    }

private:
    QWidget* panel() const { return static_cast<TurnedPanel*>(widget())->panel(); }
};

class PanelInterface : public QAccessibleWidget {
public:
    PanelInterface(QWidget* panel, TurnedPanel* host)
        : QAccessibleWidget(panel, QAccessible::Grouping), host_(host) {}
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(host_);
    }
    // Where it is drawn, turned or not.
    QRect rect() const override { return {host_->mapToGlobal(QPoint(0, 0)), host_->size()}; }

private:
    TurnedPanel* host_;
};

QAccessibleInterface* accessibleOf(const QString&, QObject* object) {
    if (auto* host = dynamic_cast<TurnedPanel*>(object)) {
        return new HostInterface(host);
    }
    if (object->isWidgetType()) {
        const auto* proxy = static_cast<QWidget*>(object)->graphicsProxyWidget();
        if (proxy != nullptr && proxy->scene() != nullptr && !proxy->scene()->views().isEmpty()) {
            if (auto* host = dynamic_cast<TurnedPanel*>(proxy->scene()->views().constFirst());
                host != nullptr && host->panel() == object) {
                return new PanelInterface(host->panel(), host);
            }
        }
    }
    return nullptr;
}

} // namespace

TurnedPanel::TurnedPanel(QWidget* panel, const QRect& bounds, QWidget* parent)
    : QGraphicsView(parent), panel_(panel) {
    static const bool readable = [] {
        QAccessible::installFactory(accessibleOf);
        return true;
    }();
    (void)readable;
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
    // Painted upright once at the screen's ratio and kept until the panel changes: a page
    // drawn under it, or a turn (whole quarter turns map its pixels one to one), only copies it.
    proxy_->setCacheMode(QGraphicsItem::ItemCoordinateCache);
    panel->installEventFilter(this);
    setVisible(false);
    place(0, bounds);
}

void TurnedPanel::place(std::int32_t angle, const QRect& where) {
    const QSizeF size = proxy_->size();
    proxy_->setTransform(turnOf(angle, size.width(), size.height()));
    scene()->setSceneRect(proxy_->sceneBoundingRect());
    setGeometry(where);
}

QPoint TurnedPanel::panelPoint(QPoint point) const {
    return proxy_->mapFromScene(mapToScene(point)).toPoint();
}

QWidget* TurnedPanel::controlAt(QPoint point) const {
    QWidget* child = panel_->childAt(panelPoint(point));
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

// A text field's menu is a window of the toolkit's: it shows upright at the pointer, as the
// menu bar and the dialogs do, not turned and cut to the panel's own small view.
void TurnedPanel::contextMenuEvent(QContextMenuEvent* event) {
    QWidget* under = controlAt(event->pos());
    QMenu* menu = nullptr;
    for (QWidget* w = under; w != nullptr && w != panel_ && menu == nullptr;
         w = w->parentWidget()) {
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            menu = line->createStandardContextMenu();
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
            const QPoint inViewport = text->viewport()->mapFrom(panel_, panelPoint(event->pos()));
            menu = text->createStandardContextMenu(inViewport);
        }
    }
    if (menu == nullptr) {
        QGraphicsView::contextMenuEvent(event);
        return;
    }
    // The scene took it in as it was made; it is let go and made a window of the host's.
    if (QGraphicsProxyWidget* sub = menu->graphicsProxyWidget()) {
        sub->setWidget(nullptr);
        delete sub;
    }
    menu->setParent(this, menu->windowFlags() | Qt::BypassGraphicsProxyWidget);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace kvaros::platform
