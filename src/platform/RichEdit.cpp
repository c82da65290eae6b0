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
    relayout();
}

document::TextStore TRichEdit::makeStore(document::TextBuffer text, int width) const {
    document::TextStore store;
    store.setText(std::move(text));
    store.setLayout(glyphs_.advances(), widthUnits(width));
    return store;
}

document::TextStore TRichEdit::makeStore(document::LoadResult&& loaded, int width) const {
    const document::WrapLayout layout = layoutFor(width);
    if (!loaded.index || loaded.layout.advances != layout.advances ||
        loaded.layout.widthUnits != layout.widthUnits) {
        return makeStore(std::move(loaded.text), width);
    }
    document::TextStore store;
    store.setWrappedText(std::move(loaded.text), std::move(*loaded.index), layout.advances,
                         layout.widthUnits);
    return store;
}

document::WrapLayout TRichEdit::layoutFor(int width) const {
    document::WrapLayout layout;
    layout.advances = glyphs_.advances();
    layout.widthUnits = widthUnits(width);
    return layout;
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
