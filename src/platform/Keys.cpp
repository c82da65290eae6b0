/*
 * Maps the toolkit's navigation keys to virtual key codes by the key alone, so Shift+End gives
 * VK_END just as End does.
 */
#include "Keys.h"

#include <QKeyEvent>

namespace kvaros::platform {

std::uint16_t virtualKeyOf(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_PageUp:
        return navigation::VK_PRIOR;
    case Qt::Key_PageDown:
        return navigation::VK_NEXT;
    case Qt::Key_End:
        return navigation::VK_END;
    case Qt::Key_Home:
        return navigation::VK_HOME;
    case Qt::Key_Left:
        return navigation::VK_LEFT;
    case Qt::Key_Up:
        return navigation::VK_UP;
    case Qt::Key_Right:
        return navigation::VK_RIGHT;
    case Qt::Key_Down:
        return navigation::VK_DOWN;
    default:
        // TRichEdit::keyPressEvent calls its handler only for a code other than 0.
        return 0;
    }
}

} // namespace kvaros::platform
