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

#include <algorithm>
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

// A display line as the page shows it: its text, and the advance of each of its UTF-16 units
// (the second unit of a pair has none), in the store's encoding.
struct ShownLine {
    QString text;
    std::vector<std::uint32_t> advances;
};

ShownLine shownLine(const TRichEdit& store, std::int64_t index) {
    const std::string_view bytes = store.lineText(index);
    const document::AdvanceTable& table = store.glyphs().advances();
    const document::Encoding encoding = store.store().encoding();
    ShownLine line;
    if (store.store().holdsUtf8()) {
        const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
        std::size_t i = 0;
        while (i < bytes.size()) {
            const char32_t c = document::decodeUtf8(s, i, bytes.size());
            const std::uint32_t advance = table.wide ? table.wide->units[c & 0xFFFF] : 0;
            const QString unit = QString::fromUcs4(&c, 1);
            line.text += unit;
            line.advances.push_back(advance);
            if (unit.size() == 2) {
                line.advances.push_back(0);
            }
        }
        return line;
    }
    const std::array<char16_t, 256>& unicode = platform::toUnicodeTable(encoding);
    line.text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        line.text += QChar(unicode[byte]);
        line.advances.push_back(table.units[byte]);
    }
    return line;
}

std::vector<ShownLine> shownLines(const TForm1& form) {
    const TRichEdit& store = *form.RichEdit1;
    const std::int64_t last =
        std::min<std::int64_t>(std::int64_t{TopLine} + form.LinesPerPage(), store.lineCount());
    std::vector<ShownLine> lines;
    for (std::int64_t line = TopLine; line < last; ++line) {
        lines.push_back(shownLine(store, line));
    }
    return lines;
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
            return visiblePageText(form_);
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

    QString text(int start, int end) const override {
        return visiblePageText(form_).mid(start, std::max(0, end - start));
    }
    int characterCount() const override { return static_cast<int>(visiblePageText(form_).size()); }
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = std::max(offset, characterCount());
        return {};
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        const QString all = visiblePageText(form_);
        boundaries(all, offset, type, start, end);
        return all.mid(*start, *end - *start);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        const QString all = visiblePageText(form_);
        boundaries(all, offset, type, start, end);
        if (*start <= 0) {
            *start = *end = 0;
            return {};
        }
        boundaries(all, *start - 1, type, start, end);
        return all.mid(*start, *end - *start);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        const QString all = visiblePageText(form_);
        boundaries(all, offset, type, start, end);
        if (*end >= all.size()) {
            *start = *end = static_cast<int>(all.size());
            return {};
        }
        boundaries(all, *end, type, start, end);
        return all.mid(*start, *end - *start);
    }

    // The box of one character on screen, where the page draws it at its angle.
    QRect characterRect(int offset) const override {
        const std::vector<ShownLine> lines = shownLines(form_);
        for (std::size_t line = 0; line < lines.size(); ++line) {
            const std::vector<std::uint32_t>& advances = lines[line].advances;
            if (offset >= 0 && offset < static_cast<int>(advances.size())) {
                std::uint64_t before = 0;
                for (int i = 0; i < offset; ++i) {
                    before += advances[static_cast<std::size_t>(i)];
                }
                const std::uint64_t after = before + advances[static_cast<std::size_t>(offset)];
                const int step = std::max(form_.LineStep(), 1);
                const int top = static_cast<int>(line) * step;
                const QRect upright(
                    QPoint(static_cast<int>(before / document::kUnitsPerPixel), top),
                    QPoint(static_cast<int>((after + document::kUnitsPerPixel - 1) /
                                            document::kUnitsPerPixel) -
                               1,
                           top + step - 1));
                const auto [w, h] = uprightSize();
                const QRect shown = turnRect(upright, Angle, w, h);
                return {form_.PaintBox1->mapToGlobal(shown.topLeft()), shown.size()};
            }
            offset -= static_cast<int>(advances.size()) + 1;
        }
        return {};
    }

    int offsetAtPoint(const QPoint& point) const override {
        const auto [w, h] = uprightSize();
        const QPoint p = untilt(form_.PaintBox1->mapFromGlobal(point), Angle, w, h);
        const int step = std::max(form_.LineStep(), 1);
        const std::vector<ShownLine> lines = shownLines(form_);
        const int line = p.y() / step;
        if (p.x() < 0 || p.y() < 0 || line >= static_cast<int>(lines.size())) {
            return -1;
        }
        int offset = 0;
        for (int i = 0; i < line; ++i) {
            offset += static_cast<int>(lines[static_cast<std::size_t>(i)].text.size()) + 1;
        }
        std::uint64_t x = 0;
        const std::vector<std::uint32_t>& advances = lines[static_cast<std::size_t>(line)].advances;
        for (std::size_t i = 0; i < advances.size(); ++i) {
            x += advances[i];
            if (x > static_cast<std::uint64_t>(p.x()) * document::kUnitsPerPixel) {
                return offset + static_cast<int>(i);
            }
        }
        return -1;
    }

private:
    // The page's size before it is turned: the lines run along the first.
    std::pair<int, int> uprightSize() const {
        const int w = form_.PaintBox1->width();
        const int h = form_.PaintBox1->height();
        return Angle == 90 || Angle == 270 ? std::pair{h, w} : std::pair{w, h};
    }

    static void boundaries(const QString& all, int offset, QAccessible::TextBoundaryType type,
                           int* start, int* end) {
        const int size = static_cast<int>(all.size());
        offset = std::clamp(offset, 0, size);
        if (type == QAccessible::NoBoundary) {
            *start = 0;
            *end = size;
            return;
        }
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
            // Each display line of the page is a line of the text.
            *start = offset > 0
                         ? static_cast<int>(all.lastIndexOf(QLatin1Char('\n'), offset - 1)) + 1
                         : 0;
            const auto next = all.indexOf(QLatin1Char('\n'), offset);
            *end = next < 0 ? size : static_cast<int>(next) + 1;
            return;
        }
        const QTextBoundaryFinder::BoundaryType kind =
            type == QAccessible::WordBoundary       ? QTextBoundaryFinder::Word
            : type == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
                                                    : QTextBoundaryFinder::Grapheme;
        QTextBoundaryFinder finder(kind, all);
        finder.setPosition(offset);
        *start = finder.isAtBoundary() ? offset : static_cast<int>(finder.toPreviousBoundary());
        finder.setPosition(offset);
        const auto next = finder.toNextBoundary();
        *start = std::max(*start, 0);
        *end = next < 0 ? size : static_cast<int>(next);
    }

    TForm1& form_;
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
    QStringList lines;
    for (const ShownLine& line : shownLines(form)) {
        lines.append(line.text);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace kvaros
