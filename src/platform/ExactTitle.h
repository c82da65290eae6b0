#pragma once

class QWidget;

namespace kvaros::platform {

// The toolkit appends the display name to every title it hands the X window manager
// ("Кварос 8-)  [3:0] — Кварос"). The main window's title already names the program and is
// the line count and top line; this keeps what the window manager shows exactly the window's
// title. Does nothing on other platforms.
void keepExactTitle(QWidget& window);

} // namespace kvaros::platform
