#pragma once

#include <Dialogs.h>

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <thread>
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
    // Pauses are skipped unless this is set; then they sleep, each recording when it began
    // and ended.
    bool sleeps = false;
    struct Span {
        std::chrono::steady_clock::time_point begin;
        std::chrono::steady_clock::time_point end;
    };
    std::vector<Span> pauseSpans;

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
        const auto begin = std::chrono::steady_clock::now();
        if (duringPause) {
            duringPause();
        }
        if (sleeps) {
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(milliseconds));
        }
        pauseSpans.push_back({begin, std::chrono::steady_clock::now()});
    }
};

} // namespace kvaros::test
