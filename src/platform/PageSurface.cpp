#include "PageSurface.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace kvaros::platform {

PageSurface::PageSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

QImage& PageSurface::beginPage(const QColor& colour, bool clear) {
    const double ratio = devicePixelRatioF();
    const QSize logical = size().expandedTo(QSize(1, 1));
    const QSize size(static_cast<int>(std::ceil(logical.width() * ratio - 1e-9)),
                     static_cast<int>(std::ceil(logical.height() * ratio - 1e-9)));
    if (image_.size() != size || image_.format() != QImage::Format_RGB32) {
        image_ = QImage(size, QImage::Format_RGB32);
    }
    if (image_.devicePixelRatio() != ratio) {
        image_.setDevicePixelRatio(ratio);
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
    // One image pixel to one device pixel: the page is composed at the screen's ratio.
    const double ratio = image_.devicePixelRatio();
    const QRectF shown =
        QRectF(event->rect()).intersected(QRectF(QPointF(0, 0), image_.deviceIndependentSize()));
    painter.drawImage(shown, image_, QRectF(shown.topLeft() * ratio, shown.size() * ratio));
    // The part the image does not cover yet (after a resize, before the next page).
    const QRegion rest = QRegion(event->rect()).subtracted(QRegion(shown.toAlignedRect()));
    for (const QRect& r : rest) {
        painter.fillRect(r, palette().window());
    }
}

} // namespace kvaros::platform
