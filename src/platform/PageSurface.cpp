#include "PageSurface.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>

namespace kvaros::platform {

PageSurface::PageSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

QImage& PageSurface::beginPage(const QColor& colour, bool clear) {
    const QSize size = this->size().expandedTo(QSize(1, 1));
    if (image_.size() != size) {
        image_ = QImage(size, QImage::Format_RGB32);
    }
    if (clear) {
        image_.fill(colour);
    }
    return image_;
}

void PageSurface::present(Timing timing) {
    if (timing == Timing::Now) {
        repaint();
    } else {
        update();
    }
    // A screen reader reads the page's text again.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void PageSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (image_.isNull()) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    painter.drawImage(event->rect(), image_, event->rect());
    // The part the image does not cover yet (after a resize, before the next page).
    const QRegion rest = QRegion(event->rect()).subtracted(QRegion(image_.rect()));
    for (const QRect& r : rest) {
        painter.fillRect(r, palette().window());
    }
}

} // namespace kvaros::platform
