#pragma once

class QWidget;

namespace kvaros {

// F11 shows the window full screen and back, for reading lying down. The menu bar stays; the
// size notice re-wraps the page and keeps the reader's place. F11 is not a menu command, so the
// menu items keep their captions without shortcut text, and it is none of the navigation keys.
void installFullScreenKey(QWidget& form);
// True while a state request of the key is not yet answered: the window may still change.
bool fullScreenRequestPending(const QWidget& form);

} // namespace kvaros
