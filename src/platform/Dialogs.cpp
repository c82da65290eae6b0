/*
 * Runs the toolkit's modal dialogs and hands back the outcome; each call blocks until the user
 * answers, or until the pause has passed. Cancelling leaves the caller's data as it was.
 */
#include "Dialogs.h"

#include "FontDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <chrono>
#include <thread>

namespace kvaros::platform {

std::optional<QString> QtDialogs::openFileName(QWidget* parent, const QString& lastName) {
    QFileDialog dialog(parent);
    // AnyFile also accepts a typed name that does not exist yet, so the caller must be ready for a
    // missing file.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!lastName.isEmpty()) {
        dialog.selectFile(lastName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

bool QtDialogs::chooseFont(QWidget* parent, Font& dialogFont) {
    FontDialog dialog(dialogFont, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // Written only after confirmation; the dialog worked on its own copy until here.
    dialogFont = dialog.chosenFont();
    return true;
}

void QtDialogs::showMessage(QWidget* parent, const QString& text) {
    // The toolkit's labels break lines at LF; a CR would show as a stray mark.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), shown,
                    QMessageBox::Ok, parent);
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        ok->setText(QStringLiteral("ОК"));
    }
    box.exec();
}

void QtDialogs::pause(int milliseconds) {
    // Blocks the calling thread, so windows neither repaint nor respond meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace kvaros::platform
