#include "RichEdit.h"

#include <CodePage.h>
#include <Keys.h>

#include <QKeyEvent>

#include <algorithm>

namespace kvaros {

std::uint64_t TRichEdit::widthUnits(int pixels) {
    return static_cast<std::uint64_t>(std::max(pixels, 0)) * document::kUnitsPerPixel;
}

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

const platform::GlyphTable& TRichEdit::tableFor(const document::TextStore& store) const {
    if (fits(glyphs_, store)) {
        return glyphs_;
    }
    if (!fits(made_, store)) {
        made_ = glyphsFor(store);
    }
    return made_;
}

// Byte tables differ by their alphabets; UTF-8 tables by the characters they hold.
bool TRichEdit::fits(const platform::GlyphTable& glyphs, const document::TextStore& store) const {
    if (!(glyphs.font() == font_.toQFont())) {
        return false;
    }
    if (!store.holdsUtf8()) {
        // A code page's table and an alphabet of the same characters draw alike, but the
        // fallback glyphs are looked up only for an alphabet of its own.
        return !glyphs.holdsUtf8() &&
               (glyphs.ownAlphabet() != nullptr) == (store.alphabet() != nullptr) &&
               glyphs.alphabet() == platform::alphabetOf(store);
    }
    if (!glyphs.holdsUtf8() || !glyphs.characters()) {
        return false;
    }
    static const document::CharacterSet none;
    const document::CharacterSet& wanted = store.characters() ? *store.characters() : none;
    return glyphs.characters() == store.characters() || *glyphs.characters() == wanted;
}

platform::GlyphTable TRichEdit::glyphsFor(const document::TextStore& store) const {
    return platform::GlyphTable(font_.toQFont(), store.encoding(), store.characters(),
                                store.alphabet());
}

// A code page's advances are at hand when the table in use has its characters, the text's
// alphabet being that page's table included.
std::optional<document::Encoding> TRichEdit::codePageAtHand() const {
    if (!(glyphs_.font() == font_.toQFont()) || glyphs_.holdsUtf8()) {
        return std::nullopt;
    }
    const document::Encoding page = document::isUnicode(glyphs_.encoding())
                                        ? document::Encoding::Windows1251
                                        : glyphs_.encoding();
    if (glyphs_.alphabet() != platform::toUnicodeTable(page)) {
        return std::nullopt;
    }
    return page;
}

document::AdvanceTable TRichEdit::codePageAdvances(document::Encoding e) const {
    if (codePageAtHand() == e) {
        return glyphs_.advances();
    }
    return platform::GlyphTable(font_.toQFont(), e).advances();
}

document::AdvanceTable TRichEdit::advancesFor(const document::TextStore& store) const {
    return tableFor(store).advances();
}

// A table of its own, made off the window's thread: nothing of the window's is touched.
document::AdvanceTable TRichEdit::alphabetAdvances(const document::Alphabet& alphabet) const {
    return platform::GlyphTable(font_.toQFont(), document::Encoding::Utf8, {},
                                std::make_shared<const document::Alphabet>(alphabet))
        .advances();
}

const std::array<char16_t, 256>& TRichEdit::toUnicode(document::Encoding e) const {
    return platform::toUnicodeTable(e);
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
