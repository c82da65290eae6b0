#pragma once

#include <FileLoader.h>
#include <Font.h>
#include <GlyphTable.h>
#include <TextStore.h>

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string_view>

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
    // A store for the given text, laid out at width in this store's font and not yet wrapped.
    document::TextStore makeStore(document::TextBuffer text, int width) const;
    // The same for a loaded text, whose display lines are taken over when the load wrapped it
    // for that layout.
    document::TextStore makeStore(document::LoadResult&& loaded, int width) const;
    // What a load wraps for when its text is to be laid out at width in this store's font.
    document::WrapLayout layoutFor(int width) const;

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

    platform::Font font_;
    platform::GlyphTable glyphs_;
    document::TextStore store_;
    int width_ = 553;
    int height_ = 81;
    int top_ = 192;
    int left_ = 0;
};

} // namespace kvaros
