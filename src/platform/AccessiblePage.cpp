#include "AccessiblePage.h"

#include <AdvanceTable.h>
#include <QuarterTurn.h>
#include <TextStore.h>

#include <QAccessibleWidget>
#include <QAction>
#include <QMenuBar>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace kvaros::platform {

namespace {

// The shown page as the interface reads it: its lines, top line first, joined by '\n'; where
// each line starts; and for each UTF-16 unit the advance from its line's start to it, as the
// source measures its units. Made once per page, so that a character's box costs a lookup,
// not a pass over the page. What the boxes add to it (the page's size and place on screen)
// is read at each call.
struct ShownPage {
    ShownPageKey key;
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

// Sums past the range of a box are clamped; no page is that wide.
std::uint32_t clamped(std::uint64_t x) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(x, std::numeric_limits<std::uint32_t>::max()));
}

ShownPage makeShownPage(const PageSource& source) {
    ShownPage page;
    page.key = source.key();
    const std::int32_t lines = source.lineCount();
    for (std::int32_t line = 0; line < lines; ++line) {
        if (line > 0) {
            // Its x is the one that ended the line before.
            page.text.append(QLatin1Char('\n'));
        }
        page.starts.push_back(static_cast<int>(page.text.size()));
        // The line's advances, made in place into the sums before each unit.
        const std::size_t first = page.x.size();
        source.appendLine(line, page.text, page.x);
        std::uint64_t x = 0;
        for (std::size_t i = first; i < page.x.size(); ++i) {
            const std::uint32_t advance = page.x[i];
            page.x[i] = clamped(x);
            x += advance;
        }
        // The line end, or the end of the page: x there ends the line's last character.
        page.x.push_back(clamped(x));
    }
    page.starts.push_back(static_cast<int>(page.text.size()) + 1);
    if (page.x.empty()) {
        page.x.push_back(0);
    }
    return page;
}

class PageInterface : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PageInterface(std::shared_ptr<const PageSource> source)
        : QAccessibleWidget(source->keyWidget(), QAccessible::Document), page_(source->widget()),
          source_(std::move(source)) {
        // Whoever asked for the interface sees this page; what changes from here is told.
        announced_ = page().key;
        announcedText_ = shown_.text;
    }

    // The page as it is now, when it is not the one told last: the whole text replaced and
    // the caret at the start of the top line, as a text view says a new page.
    void announce() {
        const ShownPage& shown = page();
        if (announced_ == shown.key) {
            return;
        }
        announced_ = shown.key;
        const QString before = std::exchange(announcedText_, shown.text);
        QAccessibleTextUpdateEvent update(object(), 0, before, shown.text);
        update.setCursorPosition(0);
        QAccessible::updateAccessibility(&update);
        QAccessibleTextCursorEvent caret(object(), 0);
        QAccessible::updateAccessibility(&caret);
    }

    // Where the page is drawn, whichever widget takes its keys.
    QRect rect() const override {
        if (!page_->isVisible()) {
            return {};
        }
        return {page_->mapToGlobal(QPoint()), page_->size()};
    }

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

    // Focus as the key widget has it; shown as the page is.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = !page_->isVisible();
        s.offscreen = s.invisible;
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

    // Read only and no selection; the caret stands at the start of the top line, which the
    // keys move with the page.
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
        if (offset < 0 || (offset >= shown_.text.size() && offset >= mostCharacters())) {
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
        const int step = std::max(shown.key.lineStep, 1);
        const int top = line * step;
        const navigation::TurnBox box = turn(shown).box(
            static_cast<int>(before / document::kUnitsPerPixel), top,
            static_cast<int>((after + document::kUnitsPerPixel - 1) / document::kUnitsPerPixel),
            top + step);
        return {origin() + QPoint(box.x0, box.y0), QSize(box.x1 - box.x0, box.y1 - box.y0)};
    }

    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = page_->mapFromGlobal(point);
        const ShownPage& shown = page();
        const navigation::TurnPoint p = turn(shown).uprightPixel(local.x(), local.y());
        const int step = std::max(shown.key.lineStep, 1);
        const int line = p.y / step;
        if (p.x < 0 || p.y < 0 || line >= shown.lines()) {
            return -1;
        }
        // The first character of the line whose right edge is past the point.
        const auto first = shown.x.begin() + shown.starts[static_cast<std::size_t>(line)];
        const auto last = shown.x.begin() + shown.starts[static_cast<std::size_t>(line) + 1];
        const auto edge = std::upper_bound(
            first + 1, last, static_cast<std::uint64_t>(p.x) * document::kUnitsPerPixel);
        return edge == last ? -1 : static_cast<int>(edge - shown.x.begin()) - 1;
    }

private:
    // Asked at every box, so kept to the check; making the page anew is out of the way.
    Q_ALWAYS_INLINE const ShownPage& page() const {
        if (!source_->shows(shown_.key)) {
            remake();
        }
        return shown_;
    }
    Q_NEVER_INLINE void remake() const {
        shown_ = makeShownPage(*source_);
        lastLine_ = 0;
    }

    // More than any page can hold: a line's most characters and its end on each line.
    std::int64_t mostCharacters() const {
        return (std::int64_t{std::max(source_->extent(), 0)} + 1) *
               (std::int64_t{document::TextStore::kMaxLineText} + 1);
    }

    // Where the page's corner is on screen. The toolkit's mapping costs more than the rest of a
    // box, and gives the same while the page keeps its place in its window and the window its
    // place: the window's geometry follows its platform window's both ways.
    QPoint origin() const {
        OriginKey key;
        const QWidget* w = page_;
        for (; !w->isWindow() && w->parentWidget() != nullptr; w = w->parentWidget()) {
            key.inWindow += w->geometry().topLeft();
        }
        key.window = w;
        key.windowGeometry = w->geometry();
        key.handle = w->windowHandle();
        if (!(key == originKey_)) {
            originKey_ = key;
            origin_ = page_->mapToGlobal(QPoint());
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

    // The page as its widget shows it: the lines run along the upright page's width.
    navigation::Turn turn(const ShownPage& shown) const {
        return navigation::turnOfShown(shown.key.angle, page_->width(), page_->height());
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

    // The source's widget, this interface's for its life.
    QWidget* page_;
    std::shared_ptr<const PageSource> source_;
    mutable ShownPage shown_;
    mutable int lastLine_ = 0;
    mutable OriginKey originKey_;
    mutable QPoint origin_;
    // The page told last, and its text.
    ShownPageKey announced_;
    QString announcedText_;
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

// The widget the page is drawn on has nothing of its own to read, the page being told as the
// key widget: the parent leaves it out, so that a reader walking the window meets the page once.
class WithoutChild : public QAccessibleWidget {
public:
    WithoutChild(QWidget* parent, QWidget* left) : QAccessibleWidget(parent), left_(left) {}

    int childCount() const override { return static_cast<int>(shown().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QAccessibleInterface*> list = shown();
        return index >= 0 && index < static_cast<int>(list.size())
                   ? list[static_cast<std::size_t>(index)]
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QAccessibleInterface*> list = shown();
        const auto at = std::find(list.begin(), list.end(), child);
        return at == list.end() ? -1 : static_cast<int>(at - list.begin());
    }

private:
    std::vector<QAccessibleInterface*> shown() const {
        std::vector<QAccessibleInterface*> list;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface* item = QAccessibleWidget::child(i);
            if (item != nullptr && item->object() != left_) {
                list.push_back(item);
            }
        }
        return list;
    }

    QPointer<QWidget> left_;
};

// The objects that answer in their own way, each with how its interface is made. An object
// leaves the list as it is destroyed.
struct Answering {
    QObject* object = nullptr;
    std::function<QAccessibleInterface*()> make;
};

std::vector<Answering>& answering() {
    static std::vector<Answering> list;
    return list;
}

QAccessibleInterface* factory(const QString&, QObject* object) {
    for (const Answering& entry : answering()) {
        if (entry.object == object) {
            return entry.make();
        }
    }
    return nullptr;
}

void answerFor(QObject* object, std::function<QAccessibleInterface*()> make) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
    answering().push_back({object, std::move(make)});
    QObject::connect(object, &QObject::destroyed, [object] {
        std::erase_if(answering(), [object](const Answering& e) { return e.object == object; });
    });
}

} // namespace

void makePageAccessible(std::shared_ptr<const PageSource> source) {
    QWidget* keys = source->keyWidget();
    QWidget* drawn = source->widget();
    if (drawn != keys && drawn->parentWidget() != nullptr) {
        QWidget* parent = drawn->parentWidget();
        answerFor(parent, [parent, drawn] { return new WithoutChild(parent, drawn); });
    }
    answerFor(keys, [source = std::move(source)] { return new PageInterface(source); });
}

void announcePage(QWidget* keyWidget) {
    if (!QAccessible::isActive()) {
        return;
    }
    // Only the page's own interface is told; another widget has no page to say.
    if (auto* page =
            dynamic_cast<PageInterface*>(QAccessible::queryAccessibleInterface(keyWidget))) {
        page->announce();
    }
}

void nameMenuItem(QAction* action, QMenuBar* bar, QString name) {
    answerFor(action, [action, bar, name = std::move(name)] {
        return new NamedMenuItem(action, bar, name);
    });
}

QString shownPageText(const PageSource& source) {
    return makeShownPage(source).text;
}

} // namespace kvaros::platform
