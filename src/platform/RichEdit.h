#pragma once

#include <Font.h>
#include <GlyphTable.h>
#include <OpenText.h>
#include <TextStore.h>

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace kvaros {

// The text store as the window sees it: kept out of sight, it holds the loaded text, wraps it
// at its Width in its font, gives its Height as the page extent, and takes keyboard focus so
// that its key handler gets the navigation keys. It measures the page for an open.
class TRichEdit : public QWidget, public document::PageMeasure {
public:
    using KeyHandler =
        std::function<void(QObject* sender, std::uint16_t& key, Qt::KeyboardModifiers shift)>;

    TRichEdit(QWidget* parent, int pixelsPerInch);

    const platform::Font& Font() const { return font_; }
    // Asks for the text in the new font; the lines change in wrap().
    void setFont(const platform::Font& font);
    const platform::GlyphTable& glyphs() const { return glyphs_; }

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Top() const { return top_; }
    int Left() const { return left_; }
    void setWidth(int width);
    void setHeight(int height);
    void setTop(int top);
    void setLeft(int left);

    // Replaces the whole store (text, wrap) with one loaded beside it.
    void replaceStore(document::TextStore&& store);
    // The most display lines a wrap may give, for this store and every one made for it.
    void setLineLimit(std::int64_t maxLines);

    // What decides the wrap and the page: kept before a re-wrap, put back when it fails. The
    // store keeps the wrap it had then, so putting this back wraps nothing.
    struct Layout {
        platform::Font font;
        platform::GlyphTable glyphs;
        int width = 0;
        int height = 0;
    };
    Layout currentLayout() const { return {font_, glyphs_, width_, height_}; }
    void restoreLayout(const Layout& saved);
    std::int64_t lineLimit() const { return lineLimit_; }
    // A width in pixels in the units the wrap measures.
    static std::uint64_t widthUnits(int pixels);

    // The page's measures for an open, in this store's font (see OpenText.h).
    std::optional<document::Encoding> codePageAtHand() const override;
    document::AdvanceTable codePageAdvances(document::Encoding e) const override;
    // Makes the table when the one in use does not fit, and keeps it for replaceStore.
    document::AdvanceTable advancesFor(const document::TextStore& store) const override;
    document::AdvanceTable alphabetAdvances(const document::Alphabet& alphabet) const override;
    const std::array<char16_t, 256>& toUnicode(document::Encoding e) const override;

    // Breaks the text at the present Width and font, when either changed since the last wrap.
    // Throws as TextStore::wrap does, the lines in force kept.
    void wrap() { store_.wrap(); }

    const document::TextStore& store() const { return store_; }
    std::int64_t lineCount() const { return store_.lineCount(); }
    std::string_view lineText(std::int64_t i) const { return store_.lineText(i); }

    KeyHandler OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    void place();
    // The glyph table for the store's font, encoding and characters.
    platform::GlyphTable glyphsFor(const document::TextStore& store) const;
    bool fits(const platform::GlyphTable& glyphs, const document::TextStore& store) const;
    // The table a new store is laid out with: the one in use when it fits, else one made for it
    // (kept in made_).
    const platform::GlyphTable& tableFor(const document::TextStore& store) const;

    platform::Font font_;
    platform::GlyphTable glyphs_;
    // The table advancesFor made last, kept for the store it was made for.
    mutable platform::GlyphTable made_;
    document::TextStore store_;
    int width_ = 553;
    int height_ = 81;
    int top_ = 192;
    int left_ = 0;
    std::int64_t lineLimit_ = 2147483647;
};

} // namespace kvaros
