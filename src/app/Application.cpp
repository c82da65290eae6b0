#include "Application.h"
#include "Descriptors.h"

#include <QEvent>
#include <QIcon>
#include <QMessageBox>
#include <QSize>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kvaros {

namespace {

void showFailure(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

QtMessageHandler previousHandler = nullptr;

// While the application object is made, standard error goes to a file: the toolkit and the
// libraries under it (xcb, libwayland) write their own English lines there, which come after
// the program's message when no display is found, and are passed on as they are otherwise.
int realStderr = -1;
std::FILE* heldLines = nullptr;

void holdStderr() {
    std::fflush(stderr);
    heldLines = std::tmpfile();
    if (heldLines == nullptr) {
        return;
    }
    realStderr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (realStderr < 0 || ::dup2(::fileno(heldLines), 2) < 0) {
        if (realStderr >= 0) {
            ::close(realStderr);
            realStderr = -1;
        }
        std::fclose(heldLines);
        heldLines = nullptr;
        return;
    }
    // An abort for want of descriptors meanwhile says so where the user reads it.
    sendMessageTo(realStderr, ::fileno(heldLines));
}

// Puts standard error back where it was; first writes message there, then what was held.
void releaseStderr(const char* message = nullptr) {
    std::FILE* held = heldLines;
    heldLines = nullptr;
    std::fflush(stderr);
    if (held != nullptr) {
        ::dup2(realStderr, 2);
        sendMessageTo(2, -1);
        ::close(realStderr);
        realStderr = -1;
    }
    if (message != nullptr) {
        std::fputs(message, stderr);
    }
    if (held != nullptr) {
        std::fseek(held, 0, SEEK_SET);
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, held)) > 0) {
            std::fwrite(buffer, 1, got, stderr);
        }
        std::fclose(held);
    }
    std::fflush(stderr);
}

[[noreturn]] void endWith(const char* message) {
    releaseStderr(message);
    std::_Exit(1);
}

void startupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (previousHandler != nullptr) {
            previousHandler(type, context, text);
        } else {
            std::fputs(qUtf8Printable(qFormatLogMessage(type, context, text) + u'\n'), stderr);
        }
        return;
    }
    // The toolkit's own words speak of reinstalling; the usual cause is simpler. With hardly
    // any descriptors left it could not even open its plugins.
    if (tooFewDescriptors()) {
        endWith(kNoDescriptorsMessage);
    }
    QStringList set;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(name)) {
            set.append(QString::fromLatin1(name) + u'=' + qEnvironmentVariable(name));
        }
    }
    const QString where = set.isEmpty()
                              ? QStringLiteral("переменные DISPLAY и WAYLAND_DISPLAY не заданы")
                              : set.join(QStringLiteral(", "));
    const QString message =
        QStringLiteral("kvaros: нет связи с графическим дисплеем (%1), окно открыть негде.\n"
                       "Запустите программу в графическом сеансе.\n")
            .arg(where);
    endWith(message.toUtf8().constData());
}

// Watches a window until it is exposed and has the size asked for, then queues the work
// behind the events that brought it there (the expose's own paint among them).
class ShownWatch : public QObject {
public:
    ShownWatch(QWidget& window, std::optional<QSize> size, std::function<void()> then)
        : QObject(&window), window_(window), size_(size), then_(std::move(then)) {
        window.installEventFilter(this);
        if (QWindow* handle = window.windowHandle()) {
            handle->installEventFilter(this);
        }
        // A size the window manager does not grant would otherwise hold the work forever.
        QTimer::singleShot(1000, this, [this] {
            size_.reset();
            check();
        });
        check();
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Resize) {
            check();
        }
        return false;
    }

private:
    void check() {
        const QWindow* handle = window_.windowHandle();
        if (started_ || handle == nullptr || !handle->isExposed() ||
            (size_ && window_.size() != *size_)) {
            return;
        }
        started_ = true;
        QTimer::singleShot(0, &window_, [then = std::move(then_)] { then(); });
        deleteLater();
    }

    QWidget& window_;
    std::optional<QSize> size_;
    std::function<void()> then_;
    bool started_ = false;
};

// A signal only writes a byte here; the event loop reads it and closes the window.
int closeSignalPipe[2] = {-1, -1};

void onCloseSignal(int /*signal*/) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(closeSignalPipe[1], &byte, 1);
}

} // namespace

void closeOnSignals(QWidget& window) {
    if (closeSignalPipe[0] >= 0 || ::pipe2(closeSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(closeSignalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        while (::read(closeSignalPipe[0], &byte, 1) > 0) {
        }
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

void whenShown(QWidget& window, std::optional<QSize> size, std::function<void()> then) {
    new ShownWatch(window, size, std::move(then));
}

void useFewAllocatorArenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 4);
#endif
}

QString failureMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Недостаточно памяти.");
    } catch (const std::length_error&) {
        return QStringLiteral("Текст не помещается в окне: слишком много строк.");
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка.");
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("kvaros"));
    setApplicationDisplayName(QStringLiteral("Кварос"));
    setApplicationVersion(QStringLiteral(KVAROS_VERSION));
    setDesktopFileName(QStringLiteral(KVAROS_APP_ID));
    setWindowIcon(programIcon());
}

QIcon Application::programIcon() {
    QIcon builtIn;
    for (const int size : {16, 48, 256}) {
        builtIn.addFile(QStringLiteral(":/icons/%1x%1/" KVAROS_APP_ID ".png").arg(size),
                        QSize(size, size));
    }
    return QIcon::fromTheme(QStringLiteral(KVAROS_APP_ID), builtIn);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showFailure(failureMessage(std::current_exception()));
        if (afterFailure) {
            afterFailure();
        }
    }
    return false;
}

DisplayGuard::DisplayGuard() {
    holdStderr();
    previousHandler = qInstallMessageHandler(startupMessage);
}

DisplayGuard::~DisplayGuard() {
    qInstallMessageHandler(previousHandler);
    releaseStderr();
}

} // namespace kvaros
