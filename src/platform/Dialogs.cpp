#include "Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kvaros::platform {

std::optional<QString> QtDialogs::openFileName(QWidget* parent, const QString& lastName) {
    QFileDialog dialog(parent);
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
    QFont initial(dialogFont.Name);
    initial.setPointSize(std::max(1, dialogFont.Size()));
    initial.setBold(dialogFont.Style.bold);
    initial.setItalic(dialogFont.Style.italic);
    initial.setUnderline(dialogFont.Style.underline);
    initial.setStrikeOut(dialogFont.Style.strikeOut);
    QFontDialog dialog(initial, parent);
    dialog.setOption(QFontDialog::ScalableFonts, true);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    const QFont chosen = dialog.selectedFont();
    dialogFont.Name = chosen.family();
    const double points = chosen.pointSizeF() > 0
                              ? chosen.pointSizeF()
                              : chosen.pixelSize() * 72.0 / dialogFont.pixelsPerInch();
    // The height of the chosen size, which then reads back as whole points.
    dialogFont.Height = -static_cast<int>(std::lround(points * dialogFont.pixelsPerInch() / 72.0));
    dialogFont.Style.bold = chosen.weight() > QFont::Normal;
    dialogFont.Style.italic = chosen.italic();
    dialogFont.Style.underline = chosen.underline();
    dialogFont.Style.strikeOut = chosen.strikeOut();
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
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace kvaros::platform
