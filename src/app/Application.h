#pragma once

#include <QApplication>

#include <exception>
#include <functional>

namespace kvaros {

// The application object. A failure that escapes a handler is shown in a message box and the
// program goes on, instead of unwinding through the toolkit's event loop.
class Application : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs once the failure's message box has closed (the window takes its focus back).
    std::function<void()> afterFailure;
};

// The words the user sees for a failure: no memory, too many lines, or the failure's own text.
QString failureMessage(const std::exception_ptr& failure);

} // namespace kvaros
