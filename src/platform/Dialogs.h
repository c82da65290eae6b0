#pragma once

#include "Font.h"

#include <QString>

#include <optional>

class QWidget;

namespace kvaros::platform {

// The modal dialogs and the pause, behind one interface so that tests script them instead of
// clicking through modal windows.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen file's name, or nothing when cancelled. lastName is offered again.
    virtual std::optional<QString> openFileName(QWidget* parent, const QString& lastName) = 0;
    // Opens on dialogFont; on confirm stores the choice in it and returns true.
    virtual bool chooseFont(QWidget* parent, Font& dialogFont) = 0;
    // A modal message with one OK button and no icon.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // Waits, handling no events.
    virtual void pause(int milliseconds) = 0;
};

// The real dialogs of the toolkit.
class QtDialogs : public Dialogs {
public:
    std::optional<QString> openFileName(QWidget* parent, const QString& lastName) override;
    bool chooseFont(QWidget* parent, Font& dialogFont) override;
    void showMessage(QWidget* parent, const QString& text) override;
    void pause(int milliseconds) override;
};

} // namespace kvaros::platform
