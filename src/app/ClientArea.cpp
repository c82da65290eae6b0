/*
 * Lets the owner lay out children through a callback on each resize.
 */
#include "ClientArea.h"

namespace kvaros {

void ClientArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (OnResize) {
        OnResize();
    }
}

} // namespace kvaros
