#pragma once

#include "Font.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kvaros::platform {

// The font dialog: face, style, size, underline, strike-out and a colour from a list, as the
// window's font value holds them. It offers exactly what the value can draw (four styles made
// of the bold and italic flags), so it always opens on the font it was given, and confirming
// it unchanged gives that font back unchanged.
class FontDialog : public QDialog {
public:
    explicit FontDialog(Font initial, QWidget* parent = nullptr);

    // The font as the dialog shows it now: the given one with the user's changes.
    Font chosenFont() const;

    // The colour list: each colour with its caption.
    struct NamedColour {
        QColor colour;
        const char* caption;
    };
    static const std::array<NamedColour, 16>& colours();
    // The style captions, indexed by italic + 2 * bold.
    static QString styleCaption(bool bold, bool italic);

private:
    void buildLists();
    void showFont(const Font& font);
    void familyTyped(const QString& text);
    void sizeTyped(const QString& text);
    void updateSample();

    Font initial_;
    QLineEdit* familyEdit_ = nullptr;
    QListWidget* familyList_ = nullptr;
    QLineEdit* styleEdit_ = nullptr;
    QListWidget* styleList_ = nullptr;
    QLineEdit* sizeEdit_ = nullptr;
    QListWidget* sizeList_ = nullptr;
    QCheckBox* strikeOut_ = nullptr;
    QCheckBox* underline_ = nullptr;
    QComboBox* colourList_ = nullptr;
    QLabel* sample_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace kvaros::platform
