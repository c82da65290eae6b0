#include "PageAccessible.h"

#include "Form1.h"
#include "ViewState.h"

#include <CodePage.h>
#include <PageSurface.h>
#include <RichEdit.h>

#include <QAccessibleWidget>
#include <QAction>
#include <QMenuBar>
#include <QTextBoundaryFinder>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace kvaros {

namespace {

// Upright page coordinates (u along the line, v across the lines, on a page w x h) and the
// page shown at angle, as the page is turned pixel for pixel.
QRect turnRect(const QRect& r, std::int32_t angle, int w, int h) {
    const int u0 = r.left();
    const int u1 = r.right() + 1;
    const int v0 = r.top();
    const int v1 = r.bottom() + 1;
    switch (angle) {
    case 90:
        return {QPoint(v0, w - u1), QPoint(v1 - 1, w - u0 - 1)};
    case 270:
        return {QPoint(h - v1, u0), QPoint(h - v0 - 1, u1 - 1)};
    case 180:
        return {QPoint(w - u1, h - v1), QPoint(w - u0 - 1, h - v0 - 1)};
    default:
        return r;
    }
}

QPoint untilt(const QPoint& p, std::int32_t angle, int w, int h) {
    switch (angle) {
    case 90:
        return {w - 1 - p.y(), p.x()};
    case 270:
        return {p.y(), h - 1 - p.x()};
    case 180:
        return {w - 1 - p.x(), h - 1 - p.y()};
    default:
        return p;
    }
}

// What the shown page is made of: the store and its lines, the first line and the page's
// extent in lines, and the glyph table by what it is made of: the face, the encoding and the
// characters (the store makes a new table exactly when one of them changes).
struct PageKey {
    const document::TextStore* store = nullptr;
    std::uint64_t generation = 0;
    std::int32_t top = 0;
    std::int32_t extent = 0;
    std::int32_t height = 0;
    platform::FontStyle style;
    QString face;
    document::Encoding encoding = document::Encoding::Windows1251;
    const document::CharacterSet* characters = nullptr;
};

PageKey pageKey(const TForm1& form) {
    const TRichEdit& edit = *form.RichEdit1;
    return {&edit.store(),
            edit.store().wrapGeneration(),
            TopLine,
            edit.Height(),
            edit.Font().Height,
            edit.Font().Style,
            edit.Font().Name,
            edit.glyphs().encoding(),
            edit.glyphs().characters().get()};
}

// The same as pageKey(form) == key, without a copy.
bool showsNow(const PageKey& key, const TForm1& form) {
    const TRichEdit& edit = *form.RichEdit1;
    return key.store == &edit.store() && key.generation == edit.store().wrapGeneration() &&
           key.top == TopLine && key.extent == edit.Height() && key.height == edit.Font().Height &&
           key.style == edit.Font().Style && key.encoding == edit.glyphs().encoding() &&
           key.characters == edit.glyphs().characters().get() && key.face == edit.Font().Name;
}

// The shown page as the interface reads it: its lines, top line first, joined by '\n'; where
// each line starts; and for each UTF-16 unit the advance from its line's start to it (the
// second unit of a pair adds none), in the store's encoding. Made once per page, so that a
// character's box costs a lookup, not a pass over the page. What the boxes add to it (angle,
// page size, place on screen) is read at each call.
struct ShownPage {
    PageKey key;
    QString text;
    // The first offset of each line, then text.size() + 1, as if a line end followed the last.
    std::vector<int> starts;
    // x[o]: the units from the start of the line of offset o to it; text.size() + 1 entries, so
    // that x[o + 1] ends the character at o.
    std::vector<std::uint32_t> x;

    int lines() const { return static_cast<int>(starts.size()) - 1; }
    // The line that holds offset, 0 <= offset <= text.size(); hint is the line asked last.
    int lineOf(int offset, int hint) const {
        if (hint >= 0 && hint < lines() && starts[static_cast<std::size_t>(hint)] <= offset &&
            offset < starts[static_cast<std::size_t>(hint) + 1]) {
            return hint;
        }
        return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                starts.begin()) -
               1;
    }
};

void appendLine(ShownPage& page, const TRichEdit& edit, std::int64_t index) {
    const std::string_view bytes = edit.lineText(index);
    const document::AdvanceTable& table = edit.glyphs().advances();
    std::uint64_t x = 0;
    // Sums past the range of a box are clamped; no page is that wide.
    const auto add = [&page, &x](QChar unit, std::uint32_t advance) {
        page.text.append(unit);
        page.x.push_back(static_cast<std::uint32_t>(
            std::min<std::uint64_t>(x, std::numeric_limits<std::uint32_t>::max())));
        x += advance;
    };
    if (edit.store().holdsUtf8()) {
        const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
        std::size_t i = 0;
        while (i < bytes.size()) {
            const char32_t c = document::decodeUtf8(s, i, bytes.size());
            const std::uint32_t advance = table.wide ? table.wide->units[c & 0xFFFF] : 0;
            if (!QChar::isSurrogate(c)) {
                add(QChar(c), advance);
                continue;
            }
            // Not a character: the toolkit's own conversion says what stands for it.
            const QString unit = QString::fromUcs4(&c, 1);
            for (qsizetype u = 0; u < unit.size(); ++u) {
                add(unit[u], u == 0 ? advance : 0);
            }
        }
    } else {
        const std::array<char16_t, 256>& unicode =
            platform::toUnicodeTable(edit.store().encoding());
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            add(QChar(unicode[byte]), table.units[byte]);
        }
    }
    // The line end, or the end of the page: x there ends the line's last character.
    page.x.push_back(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(x, std::numeric_limits<std::uint32_t>::max())));
}

ShownPage makeShownPage(const TForm1& form) {
    const TRichEdit& edit = *form.RichEdit1;
    ShownPage page;
    page.key = pageKey(form);
    const std::int64_t top = TopLine;
    const std::int64_t end = std::min<std::int64_t>(top + form.LinesPerPage(), edit.lineCount());
    for (std::int64_t line = top; line < end; ++line) {
        if (line > top) {
            page.text.append(QLatin1Char('\n'));
        }
        page.starts.push_back(static_cast<int>(page.text.size()));
        appendLine(page, edit, line);
    }
    page.starts.push_back(static_cast<int>(page.text.size()) + 1);
    if (page.x.empty()) {
        page.x.push_back(0);
    }
    return page;
}

class PageInterface : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    PageInterface(platform::PageSurface* page, TForm1& form)
        : QAccessibleWidget(page, QAccessible::Document), form_(form) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return QStringLiteral("Страница");
        case QAccessible::Value:
            return page().text;
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    // Read only, no caret and no selection.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}

    // Any range: the part of it on the page.
    QString text(int start, int end) const override {
        const QString& all = page().text;
        const int size = static_cast<int>(all.size());
        const int from = std::clamp(start, 0, size);
        return all.mid(from, std::clamp(end, from, size) - from);
    }
    int characterCount() const override { return static_cast<int>(page().text.size()); }
    QString attributes(int offset, int* start, int* end) const override {
        const int size = characterCount();
        if (offset < 0 || offset > size) {
            *start = *end = -1;
            return {};
        }
        *start = 0;
        *end = size;
        return {};
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        const ShownPage& shown = page();
        if (!onPage(shown, offset, start, end)) {
            return {};
        }
        boundaries(shown, offset, type, start, end);
        return shown.text.mid(*start, *end - *start);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        const ShownPage& shown = page();
        if (!onPage(shown, offset, start, end)) {
            return {};
        }
        boundaries(shown, offset, type, start, end);
        if (*start <= 0) {
            *start = *end = 0;
            return {};
        }
        boundaries(shown, *start - 1, type, start, end);
        return shown.text.mid(*start, *end - *start);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        const ShownPage& shown = page();
        if (!onPage(shown, offset, start, end)) {
            return {};
        }
        boundaries(shown, offset, type, start, end);
        if (*end >= shown.text.size()) {
            *start = *end = static_cast<int>(shown.text.size());
            return {};
        }
        boundaries(shown, *end, type, start, end);
        return shown.text.mid(*start, *end - *start);
    }

    // The box of one character on screen, where the page draws it at its angle; none for a
    // line end or an offset off the page. The bridge asks once per character of a range.
    QRect characterRect(int offset) const override {
        // Offsets no page can reach are answered before the page is even looked at.
        if (offset < 0 || (offset >= page_.text.size() && offset >= mostCharacters())) {
            return {};
        }
        const ShownPage& shown = page();
        if (offset >= shown.text.size()) {
            return {};
        }
        const int line = shown.lineOf(offset, lastLine_);
        lastLine_ = line;
        if (offset == shown.starts[static_cast<std::size_t>(line) + 1] - 1) {
            return {};
        }
        const std::uint64_t before = shown.x[static_cast<std::size_t>(offset)];
        const std::uint64_t after = shown.x[static_cast<std::size_t>(offset) + 1];
        const int step = std::max(form_.LineStep(), 1);
        const int top = line * step;
        const QRect upright(QPoint(static_cast<int>(before / document::kUnitsPerPixel), top),
                            QPoint(static_cast<int>((after + document::kUnitsPerPixel - 1) /
                                                    document::kUnitsPerPixel) -
                                       1,
                                   top + step - 1));
        const auto [w, h] = uprightSize();
        const QRect turned = turnRect(upright, Angle, w, h);
        return {origin() + turned.topLeft(), turned.size()};
    }

    int offsetAtPoint(const QPoint& point) const override {
        const auto [w, h] = uprightSize();
        const QPoint p = untilt(form_.PaintBox1->mapFromGlobal(point), Angle, w, h);
        const int step = std::max(form_.LineStep(), 1);
        const ShownPage& shown = page();
        const int line = p.y() / step;
        if (p.x() < 0 || p.y() < 0 || line >= shown.lines()) {
            return -1;
        }
        // The first character of the line whose right edge is past the point.
        const auto first = shown.x.begin() + shown.starts[static_cast<std::size_t>(line)];
        const auto last = shown.x.begin() + shown.starts[static_cast<std::size_t>(line) + 1];
        const auto edge = std::upper_bound(
            first + 1, last, static_cast<std::uint64_t>(p.x()) * document::kUnitsPerPixel);
        return edge == last ? -1 : static_cast<int>(edge - shown.x.begin()) - 1;
    }

private:
    const ShownPage& page() const {
        if (!showsNow(page_.key, form_)) {
            page_ = makeShownPage(form_);
            lastLine_ = 0;
        }
        return page_;
    }

    // More than any page can hold: a line's most characters and its end on each line.
    std::int64_t mostCharacters() const {
        return (std::int64_t{std::max(form_.PageExtent(), 0)} + 1) *
               (std::int64_t{document::TextStore::kMaxLineText} + 1);
    }

    // Where the page's corner is on screen. The toolkit's mapping costs more than the rest of a
    // box, and gives the same while the page keeps its place in its window and the window its
    // place: the window's geometry follows its platform window's both ways.
    QPoint origin() const {
        OriginKey key;
        const QWidget* w = form_.PaintBox1;
        for (; !w->isWindow() && w->parentWidget() != nullptr; w = w->parentWidget()) {
            key.inWindow += w->geometry().topLeft();
        }
        key.window = w;
        key.windowGeometry = w->geometry();
        key.handle = w->windowHandle();
        if (!(key == originKey_)) {
            originKey_ = key;
            origin_ = form_.PaintBox1->mapToGlobal(QPoint());
        }
        return origin_;
    }

    // An offset on the page, -1 meaning its end as the toolkit's convention has it; off the
    // page there is no text at all.
    static bool onPage(const ShownPage& shown, int& offset, int* start, int* end) {
        const int size = static_cast<int>(shown.text.size());
        if (offset == -1) {
            offset = size;
        }
        if (offset < 0 || offset > size) {
            *start = *end = -1;
            return false;
        }
        return true;
    }

    // The page's size before it is turned: the lines run along the first.
    std::pair<int, int> uprightSize() const {
        const int w = form_.PaintBox1->width();
        const int h = form_.PaintBox1->height();
        return Angle == 90 || Angle == 270 ? std::pair{h, w} : std::pair{w, h};
    }

    // The item around offset, 0 <= offset <= the page's size. Lines, characters and words never
    // cross a line end, so those are found in the offset's line alone.
    static void boundaries(const ShownPage& shown, int offset, QAccessible::TextBoundaryType type,
                           int* start, int* end) {
        const QString& all = shown.text;
        const int size = static_cast<int>(all.size());
        if (type == QAccessible::NoBoundary || size == 0) {
            *start = 0;
            *end = size;
            return;
        }
        const int line = shown.lineOf(offset, -1);
        const int lineStart = shown.starts[static_cast<std::size_t>(line)];
        // Past the line end, which belongs to the line.
        const int lineEnd = std::min(shown.starts[static_cast<std::size_t>(line) + 1], size);
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
            // Each display line of the page is a line of the text.
            *start = lineStart;
            *end = lineEnd;
            return;
        }
        const bool sentence = type == QAccessible::SentenceBoundary;
        const QTextBoundaryFinder::BoundaryType kind = type == QAccessible::WordBoundary
                                                           ? QTextBoundaryFinder::Word
                                                       : sentence ? QTextBoundaryFinder::Sentence
                                                                  : QTextBoundaryFinder::Grapheme;
        // A sentence may run on over many lines.
        const int from = sentence ? 0 : lineStart;
        QTextBoundaryFinder finder(
            kind, QStringView(all).sliced(from, (sentence ? size : lineEnd) - from));
        const int at = offset - from;
        finder.setPosition(at);
        const auto previous = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
        finder.setPosition(at);
        const auto next = finder.toNextBoundary();
        *start = from + std::max(static_cast<int>(previous), 0);
        *end = next < 0 ? size : from + static_cast<int>(next);
    }

    struct OriginKey {
        QPoint inWindow;
        const QWidget* window = nullptr;
        QRect windowGeometry;
        const QWindow* handle = nullptr;
        bool operator==(const OriginKey&) const = default;
    };

    TForm1& form_;
    mutable ShownPage page_;
    mutable int lastLine_ = 0;
    mutable OriginKey originKey_;
    mutable QPoint origin_;
};

// A menu item whose caption is a sign ("  +", "--  ") answers with a word; everything else
// of it is the item's own.
class NamedMenuItem : public QAccessibleObject, public QAccessibleActionInterface {
public:
    NamedMenuItem(QAction* action, QMenuBar* bar, QString name)
        : QAccessibleObject(action), action_(action), bar_(bar), name_(std::move(name)) {}

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(bar_);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QWindow* window() const override { return bar_->window()->windowHandle(); }
    QRect rect() const override {
        const QRect r = bar_->actionGeometry(action_);
        return {bar_->mapToGlobal(r.topLeft()), r.size()};
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? name_ : QString();
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = !bar_->isVisible() || !action_->isVisible();
        s.disabled = !action_->isEnabled();
        s.focused = bar_->activeAction() == action_;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && action_->isEnabled()) {
            action_->trigger();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAction* action_;
    QMenuBar* bar_;
    QString name_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    TForm1* form = Form1;
    if (form == nullptr) {
        return nullptr;
    }
    if (object == form->PaintBox1) {
        return new PageInterface(form->PaintBox1, *form);
    }
    if (object == form->N9) {
        return new NamedMenuItem(form->N9, form->MainMenu1, QStringLiteral("Крупнее"));
    }
    if (object == form->N10) {
        return new NamedMenuItem(form->N10, form->MainMenu1, QStringLiteral("Мельче"));
    }
    return nullptr;
}

} // namespace

void installPageAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

QString visiblePageText(const TForm1& form) {
    return makeShownPage(form).text;
}

} // namespace kvaros
