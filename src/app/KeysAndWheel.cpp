#include "Form1.h"

#include <ScrollMath.h>

namespace kvaros {

// Keys and notches move in reading order at every angle: the code is chosen by the angle
// because the bar is reversed at 180 and 270. Shift and Ctrl play no part.
void TForm1::RichEdit1KeyDown(QObject*, std::uint16_t& Key, Qt::KeyboardModifiers) {
    const std::optional<std::int32_t> code = navigation::scrollCodeForKey(Key, Angle);
    if (!code) {
        return;
    }
    std::int32_t scratch = 0;
    ScrollBar2Scroll(ActiveBar(), *code, scratch);
}

// A notch is five whole runs of the scroll handler; the user only ever sees the last, so the
// page, the title and the screen are brought up to date once, for the final top line.
void TForm1::FormMouseWheelDown(QObject*, Qt::KeyboardModifiers, QPoint, bool&) {
    WithOnePage([this] {
        std::int32_t scratch = 0;
        for (std::int32_t i = 0; i < navigation::kLinesPerNotch; ++i) {
            ScrollBar2Scroll(ActiveBar(), navigation::lineForwardCode(Angle), scratch);
        }
    });
}

void TForm1::FormMouseWheelUp(QObject*, Qt::KeyboardModifiers, QPoint, bool&) {
    WithOnePage([this] {
        std::int32_t scratch = 0;
        for (std::int32_t i = 0; i < navigation::kLinesPerNotch; ++i) {
            ScrollBar2Scroll(ActiveBar(), navigation::lineBackCode(Angle), scratch);
        }
    });
}

void TForm1::HandleWheel(int delta) {
    const std::int32_t notches = wheel_.add(delta);
    WithOnePage([this, notches] {
        bool handled = false;
        for (std::int32_t i = 0; i < -notches; ++i) {
            FormMouseWheelDown(this, Qt::NoModifier, QPoint(), handled);
        }
        for (std::int32_t i = 0; i < notches; ++i) {
            FormMouseWheelUp(this, Qt::NoModifier, QPoint(), handled);
        }
    });
}

} // namespace kvaros
