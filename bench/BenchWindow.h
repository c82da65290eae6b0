#pragma once

// What the sub-commands that drive the real window share: dialogs that never show, and the
// four turning commands.

#include <Dialogs.h>
#include <Font.h>
#include <Form1.h>

#include <QString>

#include <optional>
#include <vector>

namespace kvaros::bench {

// No dialog ever shows and the wait after the notice is skipped, so that only work is timed.
// The font dialog answers with `points` when it is set, and is cancelled otherwise.
class QuietDialogs : public platform::Dialogs {
public:
    std::optional<QString> openFileName(QWidget*, const QString&) override { return {}; }
    bool chooseFont(QWidget*, platform::Font& font) override {
        if (points <= 0) {
            return false;
        }
        font.setSize(points);
        return true;
    }
    void showMessage(QWidget*, const QString& text) override { messages.push_back(text); }
    void pause(int) override {}
    int points = 0;
    std::vector<QString> messages;
};

struct TurnStep {
    int degrees;
    void (TForm1::*turn)(QObject*);
};

// Нормально, Влево, Вверх ногами, Вправо.
inline constexpr TurnStep kTurnSteps[] = {{0, &TForm1::N11Click},
                                          {90, &TForm1::N4Click},
                                          {180, &TForm1::N6Click},
                                          {270, &TForm1::N5Click}};

} // namespace kvaros::bench
