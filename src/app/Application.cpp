#include "Application.h"

#include <QMessageBox>

#include <exception>
#include <new>
#include <stdexcept>

namespace kvaros {

namespace {

void showFailure(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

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

} // namespace kvaros
