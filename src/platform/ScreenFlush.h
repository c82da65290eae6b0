#pragma once

class QWidget;

namespace kvaros::platform {

// Paints the widget and sends it to the screen at once, while the event loop is held up (the
// open command's wait). The toolkit would otherwise put the picture on the screen only once
// events run again: the screen keeps whatever was there before, a closed dialog among it.
// A window that is not exposed is only marked for painting.
void paintNow(QWidget* widget);

} // namespace kvaros::platform
