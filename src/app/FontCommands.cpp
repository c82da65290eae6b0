#include "Form1.h"

#include <RichEdit.h>

namespace kvaros {

namespace {

constexpr int kFontStep = 4;
constexpr int kLargestToStepUp = 59;
constexpr int kSmallestToStepDown = 9;

} // namespace

// A font change re-wraps the text: count again, give both bars the new range, keep the
// reader at the same place in the text, and redraw also when nothing changed. A step whose
// wrap fails changes nothing.
void TForm1::StepFont(int delta) {
    const bool stepped = Rewrap([&] {
        platform::Font font = RichEdit1->Font();
        const int size = font.Size();
        if ((delta > 0 && size <= kLargestToStepUp) || (delta < 0 && size >= kSmallestToStepDown)) {
            font.setSize(size + delta);
            RichEdit1->setFont(font);
        }
    });
    if (stepped) {
        DrawPage();
    }
}

void TForm1::N9Click(QObject*) {
    StepFont(+kFontStep);
}

void TForm1::N10Click(QObject*) {
    StepFont(-kFontStep);
}

// The dialog keeps a font of its own: it opens on the font last confirmed in it. The
// character set is never copied.
void TForm1::N8Click(QObject*) {
    const platform::Font confirmedBefore = FontDialog1Font;
    bool confirmed = false;
    RunDialog([&] { confirmed = dialogs_.chooseFont(this, FontDialog1Font); });
    if (confirmed) {
        const bool applied = Rewrap([&] {
            platform::Font font = RichEdit1->Font();
            font.Name = FontDialog1Font.Name;
            font.setSize(FontDialog1Font.Size());
            font.Style = FontDialog1Font.Style;
            font.Color = FontDialog1Font.Color;
            RichEdit1->setFont(font);
        });
        if (!applied) {
            // A choice the text cannot be wrapped in is not taken.
            FontDialog1Font = confirmedBefore;
            return;
        }
    }
    DrawPage();
}

} // namespace kvaros
