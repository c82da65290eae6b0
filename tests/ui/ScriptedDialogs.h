#pragma once

#include <Dialogs.h>

#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QTimer>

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
    // Each dialog also opens a real modal window, which takes the keyboard focus and gives it
    // back as it closes, the way the toolkit's own dialogs do.
    bool modalWindows = false;
    // Pauses are skipped unless this is set; then they sleep, each recording when it began
    // and ended.
    bool sleeps = false;
    struct Span {
        std::chrono::steady_clock::time_point begin;
        std::chrono::steady_clock::time_point end;
    };
    std::vector<Span> pauseSpans;

    void runModal(QWidget* parent) {
        if (!modalWindows) {
            return;
        }
        QDialog window(parent);
        auto* field = new QLineEdit(&window);
        field->setFocus();
        // Closed with Escape once it is the active window and its field has the keys.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &window, [&window] {
            if (QApplication::activeWindow() == &window && QApplication::focusWidget() != nullptr) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            }
        });
        closer.start(5);
        window.exec();
    }

    std::optional<QString> openFileName(QWidget* parent, const QString&) override {
        runModal(parent);
        if (openAnswers.empty()) {
            return std::nullopt;
        }
        const bool chosen = openAnswers.front().has_value();
        QString name = openAnswers.front().value_or(QString());
        openAnswers.pop_front();
        if (!chosen) {
            return std::nullopt;
        }
        return name;
    }

    bool chooseFont(QWidget* parent, platform::Font& dialogFont) override {
        runModal(parent);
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

    void showMessage(QWidget* parent, const QString& text) override {
        runModal(parent);
        messages.push_back(text);
    }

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
