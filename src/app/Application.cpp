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

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        showFailure(QStringLiteral("Недостаточно памяти."));
    } catch (const std::length_error&) {
        showFailure(QStringLiteral("Текст не помещается в окне: слишком много строк."));
    } catch (const std::exception& failure) {
        showFailure(QString::fromUtf8(failure.what()));
    }
    return false;
}

} // namespace kvaros
