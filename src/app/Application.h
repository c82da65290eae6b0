#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <optional>

namespace kvaros {

// The application object. A failure that escapes a handler is shown in a message box and the
// program goes on, instead of unwinding through the toolkit's event loop. It also gives the
// program its identity: name, display name "Кварос", version, the launcher's id (so docks tie
// the window to the launcher) and the window icon.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs once the failure's message box has closed (the window takes its focus back).
    std::function<void()> afterFailure;

    // The icon of the installed theme, or the one built into the program.
    static QIcon programIcon();
};

// While it lives, a toolkit failure to reach the display ends the program with a clear
// message and exit status 1 instead of an abort. The toolkit's own lines written meanwhile
// are held back and come after that message, or are passed on when the display is reached.
class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};

// Runs then once from the event loop, after the window has been exposed and painted and, when
// a size is given, has that size (or a second on, if it never gets it): only then is what a
// command paints at once (the open command's notice) seen on the screen, at the window's
// size. The window must have been shown.
void whenShown(QWidget& window, std::optional<QSize> size, std::function<void()> then);

// SIGTERM, SIGINT and SIGHUP close the window as "Выход" does, from the event loop, so that
// a session that ends or a kill from a terminal ends the program cleanly with status 0.
void closeOnSignals(QWidget& window);

// Keeps the allocator to a few arenas. Workers are started afresh for every load, wrap and
// page, and each new thread would otherwise be given an arena of its own while the others are
// busy, each keeping the memory freed in it: the process grows with every open for hundreds
// of them. The workers allocate little, so sharing arenas costs them next to nothing.
void useFewAllocatorArenas();

// The words the user sees for a failure: no memory, too many lines, or the failure's own text.
QString failureMessage(const std::exception_ptr& failure);

} // namespace kvaros
