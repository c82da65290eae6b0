#include "FullScreen.h"

#include <QShortcut>
#include <QWidget>

namespace kvaros {

void installFullScreenKey(QWidget& form) {
    auto* key = new QShortcut(QKeySequence(Qt::Key_F11), &form);
    key->setContext(Qt::WindowShortcut);
    // A held key would flip the window back and forth.
    key->setAutoRepeat(false);
    QObject::connect(key, &QShortcut::activated, &form, [&form] {
        // The maximised state is kept under full screen and comes back with it.
        form.setWindowState(form.windowState() ^ Qt::WindowFullScreen);
    });
}

} // namespace kvaros
