#include "Form1.h"

#include "PageRenderer.h"
#include "PageTitle.h"

#include <PageSurface.h>
#include <RichEdit.h>

namespace kvaros {

// Composes the page off screen and shows it at once, then writes the title. The renderer is
// made afresh whenever the text font changes; lines at or past the end of the store are empty.
void TForm1::DrawPage() {
    const document::TextStore& store = RichEdit1->store();
    if (!renderer_ || !(renderer_->font() == RichEdit1->Font())) {
        renderer_ = std::make_unique<render::PageRenderer>(RichEdit1->glyphs(), RichEdit1->Font());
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
        PaintBox1->beginPage(pageColour(), false));
    PaintBox1->present(resizing_ ? platform::PageSurface::Timing::WithWindow
                                 : platform::PageSurface::Timing::Now);
    setWindowTitle(render::pageTitle(LineCount, TopLine));
}

} // namespace kvaros
