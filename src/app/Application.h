#pragma once

#include <QApplication>

namespace kvaros {

// The application object. A failure that escapes a handler is shown in a message box and the
// program goes on, instead of unwinding through the toolkit's event loop.
class Application : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kvaros
