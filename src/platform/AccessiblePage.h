#pragma once

#include "Font.h"

#include <Encoding.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QMenuBar;
class QWidget;

namespace kvaros::platform {

// What a shown page is made of: the text and its lines, the first line shown, the upright
// page's extent in pixels and its lines' step, the angle it is turned counter-clockwise by (0,
// 90, 180 or 270), and the glyph table by what it is made of (face, encoding, characters,
// alphabet), since a new table may take an old one's address. Equal keys, equal pages.
struct ShownPageKey {
    const void* text = nullptr;
    std::uint64_t generation = 0;
    std::int64_t top = 0;
    std::int32_t extent = 0;
    std::int32_t lineStep = 1;
    std::int32_t angle = 0;
    std::int32_t fontHeight = 0;
    FontStyle style;
    document::Encoding encoding = document::Encoding::Windows1251;
    const void* characters = nullptr;
    const void* alphabet = nullptr;
    QString face; // last: the dearest to compare
    bool operator==(const ShownPageKey&) const = default;
};

// The page as its window shows it, for the accessible page.
class PageSource {
public:
    PageSource() = default;
    PageSource(const PageSource&) = delete;
    PageSource& operator=(const PageSource&) = delete;
    virtual ~PageSource() = default;

    virtual ShownPageKey key() const = 0;
    // key() == shown, asked at every character's box: a source may answer without a copy.
    virtual bool shows(const ShownPageKey& shown) const { return key() == shown; }

    // The lines shown, in reading order: line 0 at the top of the upright page.
    virtual std::int32_t lineCount() const = 0;
    // Line i's UTF-16 units appended to text, each unit's advance to unitAdvances (in
    // document::kUnitsPerPixel per pixel), as appendLineUnits gives them.
    virtual void appendLine(std::int32_t i, QString& text,
                            std::vector<std::uint32_t>& unitAdvances) const = 0;

    // key().extent, asked for offsets past the page made last: a page holds at most
    // extent + 1 lines of document::TextStore::kMaxLineText characters.
    virtual std::int32_t extent() const = 0;
    // Where the page is drawn, turned as the key says.
    virtual QWidget* widget() const = 0;
    // The widget that takes the keys for the page; the page answers for it, so that the
    // object with the keyboard focus is the page.
    virtual QWidget* keyWidget() const { return widget(); }
};

// The source's key widget answers assistive technology as a read-only document named
// «Страница» whose text is the lines shown, joined by '\n', each character's box where the
// page draws it at its angle, the caret at the start of the top line. The widget drawn on,
// when another, is left out of its parent's children. The source is kept while the widget
// lives.
void makePageAccessible(std::shared_ptr<const PageSource> source);

// Tells assistive technology that the page was drawn: when it shows another page than the
// one told last (scrolled, turned, wrapped anew, another text), its text changed and its
// caret moved. Nothing at all while no assistive technology listens.
void announcePage(QWidget* keyWidget);

// The menu bar's item for action answers with name instead of its caption (a sign such as
// "  +"); everything else of it is the item's own.
void nameMenuItem(QAction* action, QMenuBar* bar, QString name);

// The text the page's interface reads for source now.
QString shownPageText(const PageSource& source);

} // namespace kvaros::platform
