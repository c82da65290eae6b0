#pragma once

#include <Dialogs.h>

#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace kvaros::test {

// Dialogs answered from a script, recording what was asked of them.
class ScriptedDialogs : public platform::Dialogs {
public:
    std::deque<std::optional<QString>> openAnswers;
    // Each confirmed font choice is applied to the dialog font; nullopt cancels.
    std::deque<std::optional<std::function<void(platform::Font&)>>> fontAnswers;
    std::vector<QString> messages;
    std::vector<int> pauses;
    std::vector<platform::Font> fontsShown;
    std::function<void()> duringPause;

    std::optional<QString> openFileName(QWidget*, const QString&) override {
        if (openAnswers.empty()) {
            return std::nullopt;
        }
        const bool chosen = openAnswers.front().has_value();
        const QString name = openAnswers.front().value_or(QString());
        openAnswers.pop_front();
        if (!chosen) {
            return std::nullopt;
        }
        return name;
    }

    bool chooseFont(QWidget*, platform::Font& dialogFont) override {
        fontsShown.push_back(dialogFont);
        if (fontAnswers.empty() || !fontAnswers.front()) {
            if (!fontAnswers.empty()) {
                fontAnswers.pop_front();
            }
            return false;
        }
        (*fontAnswers.front())(dialogFont);
        fontAnswers.pop_front();
        return true;
    }

    void showMessage(QWidget*, const QString& text) override { messages.push_back(text); }

    void pause(int milliseconds) override {
        pauses.push_back(milliseconds);
        if (duringPause) {
            duringPause();
        }
    }
};

} // namespace kvaros::test
