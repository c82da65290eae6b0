#include "Form1.h"

#include <RichEdit.h>
#include <ScrollMath.h>

namespace kvaros {

// One routine moves the top line for both bars, the keys and the wheel. It works in bar terms
// from the top line (never from a stale thumb), shows the thumb before the page and leaves the
// focus on the store so that the keys go on working.
void TForm1::ScrollBar2Scroll(platform::ScrollBar* Sender, int ScrollCode,
                              std::int32_t& ScrollPos) {
    navigation::ScrollInput in;
    in.angle = Angle;
    in.topLine = TopLine;
    in.lineCount = LineCount;
    in.pageExtent = PageExtent();
    in.lineStep = LineStep();
    in.barMin = Sender->Min();
    in.barMax = Sender->Max();
    in.code = ScrollCode;
    in.scrollPos = ScrollPos;
    const std::optional<navigation::ScrollResult> result = navigation::applyScroll(in);
    if (!result) {
        return;
    }
    if (result->writesScrollPos) {
        ScrollPos = result->barPosition;
    }
    // The bar schedules its own repaint when its thumb moves; the page's synchronous repaint
    // below shows both in the same frame, the thumb's new place with the new page.
    Sender->setPosition(result->barPosition);
    RichEdit1->setFocus(Qt::OtherFocusReason);
    TopLine = result->topLine;
    NotePlace();
    DrawPage();
}

} // namespace kvaros
