#include "RichEdit.h"

#include <Keys.h>

#include <QKeyEvent>

#include <algorithm>

namespace kvaros {

namespace {

std::uint64_t widthUnits(int pixels) {
    return static_cast<std::uint64_t>(std::max(pixels, 0)) * document::kUnitsPerPixel;
}

} // namespace

TRichEdit::TRichEdit(QWidget* parent, int pixelsPerInch) : QWidget(parent), font_(pixelsPerInch) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    font_.setSize(12);
    font_.Color = QColor(Qt::black);
    glyphs_ = platform::GlyphTable(font_.toQFont());
    relayout();
    place();
}

void TRichEdit::setFont(const platform::Font& font) {
    if (font == font_) {
        return;
    }
    const bool sameFace =
        font.Name == font_.Name && font.Height == font_.Height && font.Style == font_.Style;
    font_ = font;
    if (!sameFace) {
        glyphs_ = platform::GlyphTable(font_.toQFont());
        relayout();
    }
}

void TRichEdit::setWidth(int width) {
    width_ = width;
    relayout();
    place();
}

void TRichEdit::setHeight(int height) {
    height_ = height;
    place();
}

void TRichEdit::setTop(int top) {
    top_ = top;
    place();
}

void TRichEdit::setLeft(int left) {
    left_ = left;
    place();
}

void TRichEdit::replaceStore(document::TextStore&& store) {
    store_ = std::move(store);
    store_.setLineLimit(lineLimit_);
    relayout();
}

void TRichEdit::setLineLimit(std::int64_t maxLines) {
    lineLimit_ = maxLines;
    store_.setLineLimit(maxLines);
}

void TRichEdit::restoreLayout(const Layout& saved) {
    font_ = saved.font;
    glyphs_ = saved.glyphs;
    width_ = saved.width;
    height_ = saved.height;
    relayout();
    place();
}

document::TextStore TRichEdit::makeStore(document::TextBuffer text, int width) const {
    document::TextStore store;
    store.setLineLimit(lineLimit_);
    store.setText(std::move(text));
    store.setLayout(glyphs_.advances(), widthUnits(width));
    return store;
}

void TRichEdit::relayout() {
    store_.setLayout(glyphs_.advances(), widthUnits(width_));
}

// The widget itself is a focus target only; its size is kept small so that it never paints.
void TRichEdit::place() {
    setGeometry(left_, top_, 1, 1);
}

void TRichEdit::keyPressEvent(QKeyEvent* event) {
    std::uint16_t key = platform::virtualKeyOf(*event);
    if (OnKeyDown && key != 0) {
        OnKeyDown(this, key, event->modifiers());
    }
    event->accept();
}

void TRichEdit::paintEvent(QPaintEvent*) {}

} // namespace kvaros
