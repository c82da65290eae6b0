#include "Form1.h"

#include "PageRenderer.h"
#include "PageSource.h"
#include "PageTitle.h"

#include <PageSurface.h>
#include <RichEdit.h>

#include <QEvent>

namespace kvaros {

// Composes the page off screen at the screen's device pixel ratio and shows it at once, then
// writes the title. The renderer, and with it the glyph atlas, is made afresh whenever the
// text font, the ratio or the text's encoding changes. While a wheel event runs its steps, the page
// is only marked as wanted and drawn once at the end, for the top line the steps left.
void TForm1::DrawPage() {
    if (pageHeld_ > 0) {
        pageWanted_ = true;
        return;
    }
    const document::TextStore& store = RichEdit1->store();
    const double ratio = PaintBox1->devicePixelRatioF();
    if (!renderer_ || !(renderer_->font() == RichEdit1->Font()) || renderer_->scale() != ratio ||
        !renderer_->drawsWith(RichEdit1->glyphs())) {
        renderer_ =
            std::make_unique<render::PageRenderer>(RichEdit1->glyphs(), RichEdit1->Font(), ratio);
    }
    render::PageRenderer::View view;
    view.width = PaintBox1->width();
    view.height = PaintBox1->height();
    view.angle = Angle;
    view.top = TopLine;
    view.lines = LinesPerPage();
    view.lineStep = LineStep();
    view.stored = store.lineCount();
    view.wrapGeneration = store.wrapGeneration();
    view.page = pageColour();
    renderer_->compose(
        view, [&store](std::int64_t line) { return store.lineText(line); },
        PaintBox1->beginPage(pageColour(), false),
        [&store](std::int64_t line) { return store.paragraphText(line); });
    PaintBox1->present(resizing_ ? platform::PageSurface::Timing::WithWindow
                                 : platform::PageSurface::Timing::Now);
    setWindowTitle(render::pageTitle(LineCount, TopLine));
    announcePage(*this);
}

void TForm1::WithOnePage(const std::function<void()>& steps) {
    ++pageHeld_;
    try {
        steps();
    } catch (...) {
        --pageHeld_;
        throw;
    }
    if (--pageHeld_ == 0 && pageWanted_) {
        pageWanted_ = false;
        DrawPage();
    }
}

// A window moved to a screen of another device pixel ratio shows the page composed anew.
bool TForm1::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if ((event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::UpdateRequest) &&
        renderer_ && renderer_->scale() != PaintBox1->devicePixelRatioF()) {
        DrawPage();
    }
    return handled;
}

} // namespace kvaros
