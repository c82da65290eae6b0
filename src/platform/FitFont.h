#pragma once

#include <QFont>
#include <QStringList>

#include <functional>

class QMenuBar;
class QPlainTextEdit;

namespace kvaros::platform {

// The font at the largest whole pixel size, from its own down to smallest, for which fits
// holds; at smallest when none does.
QFont shrinkToFit(const QFont& font, int smallest, const std::function<bool(const QFont&)>& fits);

// Gives the menu bar the desktop's menu bar font, made smaller where that is needed for all its
// items to show side by side in width pixels, with nothing left to an overflow button.
void fitMenuBarFont(QMenuBar* bar, int width);

// Makes the memo's font smaller where that is needed for each of lines to show on a line of its
// own at the memo's present size.
void fitLinesToMemo(QPlainTextEdit* memo, const QStringList& lines);

} // namespace kvaros::platform
