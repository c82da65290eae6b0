#pragma once

#include <QApplication>

namespace kvaros {

// The application object. A failure that escapes a handler is shown in a message box and the
// program goes on, instead of unwinding through the toolkit's event loop. It also gives the
// program its identity: name, display name "Кварос", version, the launcher's id (so docks tie
// the window to the launcher) and the window icon.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The icon of the installed theme, or the one built into the program.
    static QIcon programIcon();
};

// While it lives, a toolkit failure to reach the display ends the program with a clear
// message and exit status 1 instead of an abort.
class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};

} // namespace kvaros
