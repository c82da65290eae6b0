#include "Application.h"
#include "Descriptors.h"

#include <QIcon>
#include <QMessageBox>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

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
        std::fputs(kNoDescriptorsMessage, stderr);
        std::fflush(stderr);
        std::_Exit(1);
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
    std::fputs(message.toUtf8().constData(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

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
    previousHandler = qInstallMessageHandler(startupMessage);
}

DisplayGuard::~DisplayGuard() {
    qInstallMessageHandler(previousHandler);
}

} // namespace kvaros
