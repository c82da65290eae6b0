#pragma once

#include <FileLoader.h>
#include <Font.h>
#include <GlyphTable.h>
#include <TextDecoding.h>
#include <TextStore.h>

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace kvaros {

// The text store as the window sees it: kept out of sight, it holds the loaded text, wraps it
// at its Width in its font, gives its Height as the page extent, and takes keyboard focus so
// that its key handler gets the navigation keys.
class TRichEdit : public QWidget {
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
    // A store for the given text, laid out at width in this store's font and not yet wrapped.
    document::TextStore makeStore(document::TextBuffer text, int width) const;
    document::TextStore makeStore(document::DecodedText text, int width) const;
    // The same for a decoded text whose display lines the load made as it read it (or the
    // decoding, as it held the text in a code page): taken over when they were made for the
    // encoding and layout the store gives the text.
    document::TextStore makeStore(document::DecodedText text,
                                  std::optional<document::LineIndex> lines,
                                  const document::WrapLayout& readLayout, int width) const;
    // What a load wraps for as it reads a text, laid out at width in this store's font: the
    // layouts of the code pages it is likely to be in, given the encoding chosen by hand.
    std::vector<document::WrapLayout>
    codePageLayouts(int width, std::optional<document::Encoding> choice) const;
    // Where a UTF-8 or UTF-16 text is held when the code page has all its characters:
    // Windows-1251, its lines made as it is written there, at width in this store's font.
    document::CodePageHolding codePageHolding(int width) const;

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
    // The table makeStore made last, kept for the store it made.
    mutable platform::GlyphTable made_;
    document::TextStore store_;
    int width_ = 553;
    int height_ = 81;
    int top_ = 192;
    int left_ = 0;
    std::int64_t lineLimit_ = 2147483647;
};

} // namespace kvaros
