#include "ScreenFlush.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#if defined(KVAROS_HAVE_XCB)
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace kvaros::platform {

void paintNow(QWidget* widget) {
    QWidget* window = widget->window();
    QWindow* handle = window->windowHandle();
    // A window not on the screen yet has nowhere to show a picture: its first expose paints
    // it whole. Some platforms (Wayland) fail on a flush before that.
    if (handle == nullptr || !handle->isExposed()) {
        widget->update();
        return;
    }
    widget->repaint();
    // A repaint reaches the window only where the toolkit thinks the screen is stale; where a
    // dialog has just gone it is, and the toolkit learns it only from an expose event.
    if (QBackingStore* store = window->backingStore(); store != nullptr) {
        const QRegion area(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
        store->flush(area, handle);
    }
#if defined(KVAROS_HAVE_XCB) && QT_CONFIG(xcb)
    // The X connection buffers requests until events are read again.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
            x11 != nullptr && x11->connection() != nullptr) {
            xcb_flush(x11->connection());
        }
    }
#endif
}

} // namespace kvaros::platform
