#include "Form1.h"

#include <RichEdit.h>

namespace kvaros {

// Every turn runs the same steps, also when the angle is already in force. A turn re-wraps
// the text, so it recounts, keeps the reader at the same place in the text and only then
// places the thumbs for that place; a turn whose wrap fails changes nothing.
void TForm1::Turn(std::int32_t angle) {
    const bool horizontal = angle == 90 || angle == 270;
    platform::ScrollBar* shown = horizontal ? ScrollBar1 : ScrollBar2;
    platform::ScrollBar* hidden = horizontal ? ScrollBar2 : ScrollBar1;
    const bool turned = Rewrap([&] {
        hidden->hide();
        shown->show();
        SizeStoreForAngle(angle);
        Angle = angle;
    });
    if (turned) {
        PlacePanels();
        DrawPage();
    }
}

void TForm1::N11Click(QObject*) {
    Turn(0);
}
void TForm1::N4Click(QObject*) {
    Turn(90);
}
void TForm1::N5Click(QObject*) {
    Turn(270);
}
void TForm1::N6Click(QObject*) {
    Turn(180);
}

} // namespace kvaros
