#include "RichEdit.h"

#include <CodePage.h>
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
        glyphs_ = glyphsFor(store_);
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
    if (!fits(glyphs_, store_)) {
        glyphs_ = fits(made_, store_) ? made_ : glyphsFor(store_);
    }
    made_ = platform::GlyphTable();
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
    document::DecodedText decoded;
    decoded.text = std::move(text);
    return makeStore(std::move(decoded), width);
}

document::TextStore TRichEdit::makeStore(document::DecodedText text, int width) const {
    document::TextStore store;
    store.setLineLimit(lineLimit_);
    store.setText(std::move(text.text), text.encoding, std::move(text.characters), text.readAs);
    store.setLayout(tableFor(store).advances(), widthUnits(width));
    return store;
}

const platform::GlyphTable& TRichEdit::tableFor(const document::TextStore& store) const {
    if (fits(glyphs_, store)) {
        return glyphs_;
    }
    if (!fits(made_, store)) {
        made_ = glyphsFor(store);
    }
    return made_;
}

// The byte tables of the code pages differ; UTF-8 tables differ by the characters they hold.
bool TRichEdit::fits(const platform::GlyphTable& glyphs, const document::TextStore& store) const {
    if (!(glyphs.font() == font_.toQFont())) {
        return false;
    }
    if (!store.holdsUtf8()) {
        return !document::holdsUtf8(glyphs.encoding()) && glyphs.encoding() == store.encoding();
    }
    if (!document::holdsUtf8(glyphs.encoding()) || !glyphs.characters()) {
        return false;
    }
    static const document::CharacterSet none;
    const document::CharacterSet& wanted = store.characters() ? *store.characters() : none;
    return glyphs.characters() == store.characters() || *glyphs.characters() == wanted;
}

platform::GlyphTable TRichEdit::glyphsFor(const document::TextStore& store) const {
    return platform::GlyphTable(font_.toQFont(), store.encoding(), store.characters());
}

document::TextStore TRichEdit::makeStore(document::DecodedText text,
                                         std::optional<document::LineIndex> lines,
                                         const document::WrapLayout& readLayout, int width) const {
    // Lines made as the text was put in the code page it is held in come after the read's.
    document::WrapLayout linesLayout = readLayout;
    if (text.lines) {
        lines = std::move(text.lines);
        linesLayout = text.linesLayout;
    }
    document::TextStore store = makeStore(std::move(text), width);
    // Lines beyond the limit are not taken: the wrap then refuses the text as any other.
    if (lines && lines->size() <= lineLimit_ && !store.holdsUtf8() &&
        linesLayout.encoding == store.encoding() &&
        linesLayout.advances == tableFor(store).advances() &&
        linesLayout.widthUnits == widthUnits(width)) {
        store.adoptLines(std::move(*lines));
    }
    return store;
}

std::vector<document::WrapLayout>
TRichEdit::codePageLayouts(int width, std::optional<document::Encoding> choice) const {
    // The code page of the text shown costs nothing, being at hand; beside it the one chosen,
    // or the default that most texts are detected in. Any other is wrapped after the read.
    std::vector<document::Encoding> wanted;
    const bool current =
        glyphs_.font() == font_.toQFont() && !document::holdsUtf8(glyphs_.encoding());
    if (current) {
        wanted.push_back(glyphs_.encoding());
    }
    const document::Encoding likely = choice.value_or(document::Encoding::Windows1251);
    if (!document::holdsUtf8(likely) && (!current || likely != glyphs_.encoding())) {
        wanted.push_back(likely);
    }
    std::vector<document::WrapLayout> layouts;
    for (const document::Encoding e : wanted) {
        document::WrapLayout layout;
        layout.encoding = e;
        layout.advances = current && e == glyphs_.encoding()
                              ? glyphs_.advances()
                              : platform::GlyphTable(font_.toQFont(), e).advances();
        layout.widthUnits = widthUnits(width);
        layouts.push_back(layout);
    }
    return layouts;
}

document::CodePageHolding TRichEdit::codePageHolding(int width) const {
    document::CodePageHolding holding;
    holding.encoding = document::Encoding::Windows1251;
    holding.toUnicode = &platform::toUnicodeTable(holding.encoding);
    for (document::WrapLayout& layout : codePageLayouts(width, holding.encoding)) {
        if (layout.encoding == holding.encoding) {
            layout.maxLines = lineLimit_;
            holding.layout = layout;
        }
    }
    return holding;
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
