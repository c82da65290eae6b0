#include "WindowFixture.h"

#include <QMenu>
#include <QPushButton>

#include <functional>

namespace kvaros::test {
namespace {

// Dialogs reached from the keyboard through the menu bar (Alt, arrows, Return) hand the keys
// back to the page when they close, as those reached with the mouse do.
class DialogFocusTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        path = writeFile("lines.txt", numberedLines(300));
        openThroughDialog(path);
        ASSERT_EQ(LineCount, 300);
        dialogs.modalWindows = true;
    }

    // Keys go where the user's keys go: to an open menu, else to the focused control.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::activePopupWidget();
        if (target == nullptr) {
            target = QApplication::focusWidget();
        }
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }

    // Alt, then Right to the item, then Return; "Файл" opens its menu, whose first item is
    // "Открыть".
    void chooseFromMenuBar(int rights, bool inFileMenu = false) {
        press(Qt::Key_Alt, Qt::AltModifier);
        ASSERT_TRUE(form->MainMenu1->hasFocus());
        for (int i = 0; i < rights; ++i) {
            press(Qt::Key_Right);
        }
        press(Qt::Key_Return);
        if (inFileMenu) {
            ASSERT_NE(QApplication::activePopupWidget(), nullptr);
            press(Qt::Key_Return);
        }
        // The window manager activates the window again once the dialog is gone.
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
    }

    std::string path;
};

TEST_F(DialogFocusTest, KeysMoveThePageAfterEveryDialogReachedFromTheKeyboard) {
    struct Case {
        const char* name;
        std::function<void()> script; // answers of the dialogs, before the keys
        int rights;
        bool inFileMenu;
        std::size_t messages;
        bool barFocused; // the help panel was closed before, so its bar holds the keys
    };
    const Case cases[] = {
        {"font dialog cancelled", [this] { dialogs.fontAnswers.emplace_back(std::nullopt); }, 6,
         false, 0, false},
        {"font dialog confirmed",
         [this] {
             dialogs.fontAnswers.emplace_back([](platform::Font& font) {
                 font.Name = QStringLiteral("DejaVu Sans");
                 font.setSize(14);
             });
         },
         6, false, 0, false},
        {"open cancelled", [this] { dialogs.openAnswers.emplace_back(std::nullopt); }, 0, true, 0,
         false},
        {"open confirmed",
         [this] { dialogs.openAnswers.emplace_back(QString::fromStdString(path)); }, 0, true, 0,
         false},
        {"open failed, message shown",
         [this] {
             const std::string doomed = writeFile("doomed.txt", "gone\r\n");
             dialogs.openAnswers.emplace_back(QString::fromStdString(doomed));
             dialogs.duringPause = [doomed] { std::remove(doomed.c_str()); };
         },
         0, true, 1, false},
        {"font dialog after the help panel closed",
         [this] {
             form->N12->trigger();
             form->Button1->click();
             dialogs.fontAnswers.emplace_back(std::nullopt);
         },
         6, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setActiveWindow(form.get());
        form->RichEdit1->setFocus();
        setTop(100);
        dialogs.messages.clear();
        dialogs.duringPause = nullptr;
        c.script();
        QWidget* const keysBefore = QApplication::focusWidget();
        ASSERT_TRUE(keysBefore == (c.barFocused ? static_cast<QWidget*>(form->ScrollBar2)
                                                : static_cast<QWidget*>(form->RichEdit1)));
        const std::size_t fontsShown = dialogs.fontsShown.size();
        chooseFromMenuBar(c.rights, c.inFileMenu);
        EXPECT_EQ(dialogs.messages.size(), c.messages);
        EXPECT_EQ(dialogs.fontsShown.size(), fontsShown + (c.rights == 6 ? 1 : 0));
        EXPECT_EQ(QApplication::focusWidget(), keysBefore);
        EXPECT_FALSE(form->MainMenu1->hasFocus());
        const std::int32_t top = TopLine;
        press(Qt::Key_Down);
        EXPECT_EQ(TopLine, top + 1);
        press(Qt::Key_PageDown);
        EXPECT_EQ(TopLine, top + 1 + form->LinesPerPage());
        EXPECT_TRUE(form->RichEdit1->hasFocus());
    }
}

} // namespace
} // namespace kvaros::test
