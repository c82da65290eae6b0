#include "PageSurface.h"

#include <Parallel.h>

#include <QAccessible>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace kvaros::platform {

namespace {
// Workers that copy a large page into the device; memory, not the cores, limits them beyond.
constexpr unsigned kCopyWorkers = 4;
} // namespace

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
    // The backing store holds the image already; were it lost, the toolkit would ask for a
    // paint of its own, which shows the image.
    if (image_.isNull() || image_.cacheKey() != paintedKey_) {
        if (timing == Timing::Now) {
            repaint();
        } else {
            update();
        }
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
    if (!copyToDevice(painter)) {
        painter.drawImage(shown, image_, QRectF(shown.topLeft() * ratio, shown.size() * ratio));
    }
    // Only a paint of the whole widget leaves all of it showing this image.
    if (QRegion(rect()).subtracted(event->region()).isEmpty()) {
        paintedKey_ = image_.cacheKey();
    }
    // The part the image does not cover yet (after a resize, before the next page).
    const QRegion rest = QRegion(event->rect()).subtracted(QRegion(shown.toAlignedRect()));
    for (const QRect& r : rest) {
        painter.fillRect(r, palette().window());
    }
}

// Where the painter draws into an image of 32-bit pixels one to one with the page's (the
// backing store of the raster platforms), the rows the paint may touch are copied straight
// into it, on a few threads: a 4K page is 33 MB, more than one core copies in a frame's
// share. Opaque pixels are the same bytes in RGB32 and premultiplied ARGB32.
bool PageSurface::copyToDevice(QPainter& painter) const {
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image ||
        image_.format() != QImage::Format_RGB32) {
        return false;
    }
    auto* target = static_cast<QImage*>(device);
    if (target->format() != QImage::Format_RGB32 &&
        target->format() != QImage::Format_ARGB32_Premultiplied) {
        return false;
    }
    const QTransform t = painter.deviceTransform();
    const double ratio = image_.devicePixelRatio();
    if (t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio ||
        t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy())) {
        return false;
    }
    const QPoint origin(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    // The device pixels this paint may write: the paint's region, clipped to the widget.
    const QRegion clip = engine->systemClip();
    if (clip.isEmpty()) {
        return false;
    }
    struct Rows {
        QRect from; // in the page image
        QPoint to;  // in the device
    };
    std::vector<Rows> parts;
    const QRect page(origin, image_.size());
    for (const QRect& r : clip) {
        const QRect part = r.intersected(page).intersected(target->rect());
        if (!part.isEmpty()) {
            parts.push_back({part.translated(-origin), part.topLeft()});
        }
    }
    // Bands of rows, each a task, so that a tall page spreads over the workers.
    constexpr int kBandRows = 64;
    std::vector<std::pair<std::size_t, int>> bands;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (int y = 0; y < parts[i].from.height(); y += kBandRows) {
            bands.emplace_back(i, y);
        }
    }
    uchar* const to = target->bits();
    const qsizetype toStride = target->bytesPerLine();
    const uchar* const from = image_.constBits();
    const qsizetype fromStride = image_.bytesPerLine();
    const auto copyBand = [&](std::size_t b) {
        const Rows& part = parts[bands[b].first];
        const int y0 = bands[b].second;
        const int y1 = std::min(y0 + kBandRows, part.from.height());
        const auto bytes = static_cast<std::size_t>(part.from.width()) * 4;
        for (int y = y0; y < y1; ++y) {
            std::memcpy(to + (part.to.y() + y) * toStride + qsizetype{part.to.x()} * 4,
                        from + (part.from.y() + y) * fromStride + qsizetype{part.from.x()} * 4,
                        bytes);
        }
    };
    const std::int64_t pixels = static_cast<std::int64_t>(image_.width()) * image_.height();
    document::parallelFor(pixels < std::int64_t{1024} * 1024 ? 1 : kCopyWorkers, bands.size(),
                          copyBand);
    return true;
}

} // namespace kvaros::platform
