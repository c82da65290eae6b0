#include "Form1.h"

#include "Application.h"

#include <PageSurface.h>
#include <RichEdit.h>

#include <QTimer>

#include <exception>
#include <limits>
#include <stdexcept>

namespace kvaros {

namespace {

// Everything a re-wrapping command may change, so that a failed one can put it all back.
struct SavedWindow {
    struct Bar {
        bool hidden = false;
        int max = 0;
        int position = 0;
        QRect geometry;
    };
    TRichEdit::Layout store;
    std::int32_t angle = 0;
    std::int32_t topLine = 0;
    std::int32_t lineCount = 0;
    Bar bars[2];
    QRect paintBox;
    QString title;
};

SavedWindow saveWindow(const TForm1& form) {
    SavedWindow saved;
    saved.store = form.RichEdit1->layout();
    saved.angle = Angle;
    saved.topLine = TopLine;
    saved.lineCount = LineCount;
    const platform::ScrollBar* bars[2] = {form.ScrollBar1, form.ScrollBar2};
    for (int i = 0; i < 2; ++i) {
        saved.bars[i] = {bars[i]->isHidden(), bars[i]->Max(), bars[i]->Position(),
                         bars[i]->geometry()};
    }
    saved.paintBox = form.PaintBox1->geometry();
    saved.title = form.windowTitle();
    return saved;
}

void restoreWindow(TForm1& form, const SavedWindow& saved) {
    form.RichEdit1->restoreLayout(saved.store);
    Angle = saved.angle;
    TopLine = saved.topLine;
    LineCount = saved.lineCount;
    platform::ScrollBar* bars[2] = {form.ScrollBar1, form.ScrollBar2};
    for (int i = 0; i < 2; ++i) {
        bars[i]->setGeometry(saved.bars[i].geometry);
        bars[i]->setMax(saved.bars[i].max);
        bars[i]->setPosition(saved.bars[i].position);
        bars[i]->setHidden(saved.bars[i].hidden);
    }
    form.PaintBox1->setGeometry(saved.paintBox);
    form.setWindowTitle(saved.title);
}

} // namespace

bool TForm1::Rewrap(const std::function<void()>& change, PlaceRule rule, const QString& failureText,
                    Report report) {
    return RewrapTo(rule == PlaceRule::Keep ? CapturePlace() : ReaderPlace{}, change, failureText,
                    report);
}

bool TForm1::RewrapTo(const ReaderPlace& place, const std::function<void()>& change,
                      const QString& failureText, Report report) {
    const SavedWindow saved = saveWindow(*this);
    QString failure;
    try {
        change();
        RichEdit1->wrap();
        // The window's count is 32-bit, and the wrap refuses more lines.
        if (RichEdit1->lineCount() > std::numeric_limits<std::int32_t>::max()) {
            throw std::length_error("too many display lines");
        }
        Recount();
        RestorePlace(place);
        place_ = place;
        placeTop_ = TopLine;
        placeGeneration_ = RichEdit1->store().wrapGeneration();
        return true;
    } catch (...) {
        failure = failureText.isEmpty() ? failureMessage(std::current_exception()) : failureText;
    }
    restoreWindow(*this, saved);
    if (report == Report::Now) {
        ShowFailure(failure);
    } else if (!failurePending_) {
        // Not from inside a resize: the message waits for the size notices to settle. Those
        // that come while it is shown (a window manager goes on resizing) fail under it.
        failurePending_ = true;
        QTimer::singleShot(0, this, [this, failure] {
            ShowFailure(failure);
            failurePending_ = false;
        });
    }
    return false;
}

void TForm1::ShowFailure(const QString& text) {
    RunDialog([&] { dialogs_.showMessage(this, text); });
}

TForm1::ReaderPlace TForm1::PlaceOfTopLine() const {
    const document::TextStore& store = RichEdit1->store();
    if (TopLine >= store.lineCount()) {
        return {store.text().size(), true};
    }
    return {store.lineStart(TopLine), false};
}

// The place kept is good while the top line and the wrap are those it was taken on; a top line
// set any other way gives its own place.
TForm1::ReaderPlace TForm1::CapturePlace() const {
    if (TopLine == placeTop_ && RichEdit1->store().wrapGeneration() == placeGeneration_) {
        return place_;
    }
    return PlaceOfTopLine();
}

void TForm1::NotePlace() {
    place_ = PlaceOfTopLine();
    placeTop_ = TopLine;
    placeGeneration_ = RichEdit1->store().wrapGeneration();
}

void TForm1::RestorePlace(const ReaderPlace& place) {
    if (place.pastEnd) {
        TopLine = LineCount;
    } else {
        TopLine = static_cast<std::int32_t>(
            std::min<std::int64_t>(RichEdit1->store().lineOfOffset(place.offset), LineCount));
    }
    PlaceBarsForTopLine();
}

} // namespace kvaros
