/*
 * Overwrites the title properties the toolkit sets on an X11 window with the window's exact title.
 * keepExactTitle writes once and installs an event filter, which writes again whenever the toolkit
 * may have put its own version there. Without XCB support or an X11 connection nothing is
 * installed.
 */
#include "ExactTitle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#ifdef KVAROS_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#endif

namespace kvaros::platform {

#ifdef KVAROS_HAVE_XCB

namespace {

// Asks the server for the atom, creating it if need be, and waits for the reply. The reply is the
// caller's to free; a failed request gives XCB_ATOM_NONE, which write checks for.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

class TitleKeeper : public QObject {
public:
    TitleKeeper(QWidget& window, xcb_connection_t* connection)
        : QObject(&window), window_(window), connection_(connection),
          netWmName_(atom(connection, "_NET_WM_NAME")), utf8_(atom(connection, "UTF8_STRING")) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The title change reaches the window after the toolkit has written its own; Show
        // comes after the native window was made, with the title the toolkit gave it.
        if (watched == &window_ &&
            (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::Show ||
             event->type() == QEvent::WinIdChange)) {
            write();
        }
        // The event is only observed; returning true would keep it from the window.
        return false;
    }

    void write() {
        // winId would force a native window into being, so nothing is written before one exists;
        // the later Show event makes up for it.
        if (!window_.testAttribute(Qt::WA_WState_Created) || netWmName_ == XCB_ATOM_NONE ||
            utf8_ == XCB_ATOM_NONE) {
            return;
        }
        const auto id = static_cast<xcb_window_t>(window_.winId());
        const QByteArray title = window_.windowTitle().toUtf8();
        const auto length = static_cast<std::uint32_t>(title.size());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, netWmName_, utf8_, 8, length,
                            title.constData());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, utf8_, 8,
                            length, title.constData());
        // Requests are buffered by the connection; the flush sends them now.
        xcb_flush(connection_);
    }

private:
    QWidget& window_;
    xcb_connection_t* connection_;
    xcb_atom_t netWmName_;
    xcb_atom_t utf8_;
};

} // namespace

void keepExactTitle(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    // The window is the keeper's QObject parent and deletes it, so the references held inside do
    // not outlive their use.
    auto* keeper = new TitleKeeper(window, x11->connection());
    window.installEventFilter(keeper);
    keeper->write();
}

#else

void keepExactTitle(QWidget&) {}

#endif

} // namespace kvaros::platform
