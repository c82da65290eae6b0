#include "WindowFixture.h"

#include <PageSource.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWheelEvent>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace kvaros::test {
namespace {

class AccessibilityTest : public WindowTest {
protected:
    // The page as assistive technology finds it: the object with the keyboard focus.
    QAccessibleInterface* page() const {
        return QAccessible::queryAccessibleInterface(form->RichEdit1);
    }

    void openNumberedLines() {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            text += cp1251(QStringLiteral("Строка %1 для чтения").arg(i)) + "\r\n";
        }
        openThroughDialog(writeFile("lines.txt", text));
    }

    static QString expectedPage(std::int32_t from, std::int32_t count) {
        QStringList lines;
        for (std::int32_t i = from; i < from + count; ++i) {
            lines.append(QStringLiteral("Строка %1 для чтения").arg(i));
        }
        return lines.join(QLatin1Char('\n'));
    }

    // Whether the page image has text ink (not the page colour) inside the box.
    bool inkIn(const QRect& screenBox) const {
        const QRect box(form->PaintBox1->mapFromGlobal(screenBox.topLeft()), screenBox.size());
        const QImage& page = form->PaintBox1->page();
        const QRgb face = form->pageColour().rgb();
        for (int y = std::max(box.top(), 0); y <= std::min(box.bottom(), page.height() - 1); ++y) {
            for (int x = std::max(box.left(), 0); x <= std::min(box.right(), page.width() - 1);
                 ++x) {
                if (page.pixel(x, y) != face) {
                    return true;
                }
            }
        }
        return false;
    }

    // Where the page image has text ink, on screen.
    QRect inkBounds() const {
        const QImage& page = form->PaintBox1->page();
        const QRgb face = form->pageColour().rgb();
        QRect ink;
        for (int y = 0; y < page.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
            for (int x = 0; x < page.width(); ++x) {
                if ((row[x] | 0xFF000000U) != (face | 0xFF000000U)) {
                    ink |= QRect(x, y, 1, 1);
                }
            }
        }
        return {form->PaintBox1->mapToGlobal(ink.topLeft()), ink.size()};
    }

    // The interface reads the page as it is now: its text, every character's box (united, as
    // the bridge asks for a range) around the ink and little more, and at the centre of the
    // box of each line's first and last character a point that finds it.
    void expectItReadsThePageShown(QAccessibleTextInterface& text, const std::string& what) {
        form->DrawPage();
        const QString shown = visiblePageText(*form);
        ASSERT_EQ(text.text(0, text.characterCount()), shown) << what;
        QRect united;
        for (int i = 0; i <= shown.size(); ++i) {
            united |= text.characterRect(i);
        }
        const QRect ink = inkBounds();
        const int slack = form->LineStep();
        EXPECT_TRUE(united.adjusted(-1, -1, 1, 1).contains(ink))
            << what << ": ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x"
            << ink.height() << " outside " << united.x() << "," << united.y() << " "
            << united.width() << "x" << united.height();
        EXPECT_TRUE(ink.adjusted(-slack, -slack, slack, slack).contains(united)) << what;
        for (qsizetype start = 0; start < shown.size();) {
            const qsizetype end = shown.indexOf(QLatin1Char('\n'), start);
            const int last = static_cast<int>(end < 0 ? shown.size() : end) - 1;
            for (const int offset : {static_cast<int>(start), last}) {
                EXPECT_EQ(text.offsetAtPoint(text.characterRect(offset).center()), offset)
                    << what << " at " << offset;
            }
            start = end < 0 ? shown.size() : end + 1;
        }
    }
};

TEST_F(AccessibilityTest, PageGivesItsVisibleLinesInReadingOrderAtTwoAngles) {
    openNumberedLines();
    QAccessibleInterface* page = this->page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->role(), QAccessible::Document);
    EXPECT_TRUE(page->state().readOnly);
    QAccessibleTextInterface* text = page->textInterface();
    ASSERT_NE(text, nullptr);

    for (const std::int32_t angle : {0, 270}) {
        turnTo(angle);
        setTop(17);
        form->DrawPage();
        const std::int32_t count = form->LinesPerPage();
        ASSERT_GT(count, 5);
        const QString expected = expectedPage(17, count);
        EXPECT_EQ(text->text(0, text->characterCount()), expected) << angle;
        EXPECT_EQ(page->text(QAccessible::Value), expected) << angle;

        int start = 0;
        int end = 0;
        const int inSecondLine = static_cast<int>(expected.indexOf(QLatin1Char('\n'))) + 3;
        EXPECT_EQ(text->textAtOffset(inSecondLine, QAccessible::LineBoundary, &start, &end),
                  QStringLiteral("Строка 18 для чтения\n"));
        EXPECT_EQ(text->textAtOffset(2, QAccessible::WordBoundary, &start, &end),
                  QStringLiteral("Строка"));

        // The first letter of the top line is drawn where the interface says it is, and
        // a point there is that letter.
        const QRect first = text->characterRect(0);
        EXPECT_TRUE(inkIn(first)) << angle;
        EXPECT_EQ(text->offsetAtPoint(first.center()), 0) << angle;
        // The last line's first letter too, across the page at this angle.
        const int lastLine = static_cast<int>(expected.lastIndexOf(QLatin1Char('\n'))) + 1;
        const QRect last = text->characterRect(lastLine);
        EXPECT_TRUE(inkIn(last)) << angle;
        EXPECT_EQ(text->offsetAtPoint(last.center()), lastLine) << angle;
    }
    // Past the end of the text only the lines that exist are read.
    setTop(LineCount - 2);
    EXPECT_EQ(visiblePageText(*form), expectedPage(LineCount - 2, 2));
}

TEST_F(AccessibilityTest, UnicodeTextReadsInItsOwnEncoding) {
    std::string text = "\xEF\xBB\xBF"; // a byte order mark: UTF-8
    for (int i = 0; i < 100; ++i) {
        text += QStringLiteral("Строка %1 — αβγ ёж\r\n").arg(i).toUtf8().toStdString();
    }
    openThroughDialog(writeFile("utf8.txt", text));
    QAccessibleTextInterface* page = this->page()->textInterface();
    for (const std::int32_t angle : {0, 90}) {
        turnTo(angle);
        setTop(3);
        form->DrawPage();
        const QString shown = page->text(0, page->characterCount());
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Строка 3 — αβγ ёж\nСтрока 4 — αβγ ёж\n")))
            << angle << ": " << shown.left(60).toStdString();
        // The last letter of the top line, after the wide characters, is where it is drawn.
        const int last = static_cast<int>(shown.indexOf(QLatin1Char('\n'))) - 1;
        const QRect box = page->characterRect(last);
        EXPECT_TRUE(inkIn(box)) << angle;
        EXPECT_EQ(page->offsetAtPoint(box.center()), last) << angle;
    }
}

// The page is read from what was made of it for the last question; whatever changes the
// page, or where it is, makes it anew.
TEST_F(AccessibilityTest, WhatChangesThePageChangesWhatItReads) {
    openNumberedLines();
    QAccessibleTextInterface* text = page()->textInterface();
    expectItReadsThePageShown(*text, "at first");
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"scrolled", [&] { setTop(TopLine + 7); }},
        {"turned to 90", [&] { turnTo(90); }},
        {"turned to 180", [&] { turnTo(180); }},
        {"in a larger font", [&] { form->N9->trigger(); }},
        {"turned to 270", [&] { turnTo(270); }},
        {"resized", [&] { setOuterSize(700, 500); }},
        {"moved", [&] { form->move(form->pos() + QPoint(150, 110)); }},
        {"turned back to 0", [&] { turnTo(0); }},
        {"made shorter", [&] { setOuterSize(700, 400); }},
        {"made shorter still", [&] { setOuterSize(700, 360); }},
        {"scrolled to the top", [&] { setTop(0); }},
        {"with another text",
         [&] { openThroughDialog(writeFile("other.txt", numberedLines(50))); }},
        {"with a third text",
         [&] { openThroughDialog(writeFile("third.txt", numberedLines(60).substr(3))); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        expectItReadsThePageShown(*text, what);
    }
}

// Any int is an offset: off the page there is nothing, at once, and a range is what of it
// is on the page.
TEST_F(AccessibilityTest, OffsetsOffThePageGiveNothing) {
    openNumberedLines();
    QAccessibleTextInterface* text = page()->textInterface();
    const QString shown = visiblePageText(*form);
    const int size = text->characterCount();
    ASSERT_EQ(size, shown.size());
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    for (const int offset : {kMin, -2, size + 1, kMax}) {
        EXPECT_TRUE(text->characterRect(offset).isNull()) << offset;
        int start = 0;
        int end = 0;
        for (const auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                QAccessible::LineBoundary, QAccessible::NoBoundary}) {
            EXPECT_EQ(text->textAtOffset(offset, type, &start, &end), QString()) << offset;
            EXPECT_EQ(std::pair(start, end), std::pair(-1, -1)) << offset;
            EXPECT_EQ(text->textBeforeOffset(offset, type, &start, &end), QString()) << offset;
            EXPECT_EQ(std::pair(start, end), std::pair(-1, -1)) << offset;
            EXPECT_EQ(text->textAfterOffset(offset, type, &start, &end), QString()) << offset;
            EXPECT_EQ(std::pair(start, end), std::pair(-1, -1)) << offset;
        }
        text->attributes(offset, &start, &end);
        EXPECT_EQ(std::pair(start, end), std::pair(-1, -1)) << offset;
    }
    // The line end has no box; the end of the page neither.
    EXPECT_TRUE(text->characterRect(static_cast<int>(shown.indexOf(QLatin1Char('\n')))).isNull());
    EXPECT_TRUE(text->characterRect(size).isNull());
    // -1 stands for the end, as the toolkit's convention has it.
    int start = 0;
    int end = 0;
    EXPECT_EQ(text->textAtOffset(-1, QAccessible::LineBoundary, &start, &end),
              shown.mid(shown.lastIndexOf(QLatin1Char('\n')) + 1));
    EXPECT_EQ(end, size);
    // A range is the part of it on the page.
    EXPECT_EQ(text->text(kMin, kMax), shown);
    EXPECT_EQ(text->text(-5, 6), shown.left(6));
    EXPECT_EQ(text->text(size - 3, kMax), shown.right(3));
    EXPECT_EQ(text->text(kMax - 1, kMax), QString());
    EXPECT_EQ(text->text(7, 3), QString());
    EXPECT_EQ(text->offsetAtPoint(QPoint(kMax / 2, kMax / 2)), -1);
    EXPECT_EQ(text->offsetAtPoint(QPoint(kMin / 2, kMin / 2)), -1);
}

TEST_F(AccessibilityTest, ControlsWithSignsForCaptionsHaveNames) {
    const auto name = [](QObject* object) -> QString {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(object);
        return item != nullptr ? item->text(QAccessible::Name) : QStringLiteral("(none)");
    };
    EXPECT_EQ(name(static_cast<QObject*>(form->Button1)), QStringLiteral("Закрыть помощь"));
    EXPECT_EQ(name(static_cast<QObject*>(form->Button4)), QStringLiteral("Закрыть поиск"));
    EXPECT_EQ(form->Button1->text(), QStringLiteral("X"));

    // The search field is labelled by "Поиск :".
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(form->Edit1);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Поиск :"));
    const auto labels = field->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.constFirst().first->object(), static_cast<QObject*>(form->Label2));

    // The font-size commands, reached as a screen reader walks the menu bar.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form->menuBar());
    ASSERT_NE(bar, nullptr);
    QStringList names;
    for (int i = 0; i < bar->childCount(); ++i) {
        names.append(bar->child(i)->text(QAccessible::Name));
    }
    EXPECT_EQ(names, (QStringList{"Файл", "Нормально", "Влево", "Вправо", "Вверх ногами", "Крупнее",
                                  "Шрифт", "Мельче", "Поиск", "Помощь", "Выход"}));
    QAccessibleInterface* larger = bar->child(5);
    EXPECT_EQ(larger->role(), QAccessible::MenuItem);
    EXPECT_EQ(larger->parent()->object(), form->menuBar());
    EXPECT_EQ(bar->indexOfChild(larger), 5);
    EXPECT_EQ(form->N9->text(), QStringLiteral("  +"));
    // Pressing it is the command.
    const std::int32_t height = form->RichEdit1->Font().Height;
    larger->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_LT(form->RichEdit1->Font().Height, height);
}

// What a screen reader's bridge would be told, recorded while the test runs: the toolkit's
// offscreen platform has no bridge, so the test turns assistive technology on itself.
class PageEventsTest : public AccessibilityTest {
protected:
    struct Told {
        QAccessible::Event type = QAccessible::InvalidEvent;
        QObject* object = nullptr;
        QString name;
        QAccessible::Role role = QAccessible::NoRole;
        int caret = -1;
        QString removed;
        QString inserted;
    };
    static std::vector<Told>& told() {
        static std::vector<Told> list;
        return list;
    }
    static void record(QAccessibleEvent* event) {
        Told t;
        t.type = event->type();
        t.object = event->object();
        if (QAccessibleInterface* item = event->accessibleInterface()) {
            t.name = item->text(QAccessible::Name);
            t.role = item->role();
        }
        if (event->type() == QAccessible::TextCaretMoved ||
            event->type() == QAccessible::TextUpdated) {
            t.caret = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        }
        if (event->type() == QAccessible::TextUpdated) {
            const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
            t.removed = update->textRemoved();
            t.inserted = update->textInserted();
        }
        told().push_back(std::move(t));
    }
    static QPlatformAccessibility* bridge() {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }

    void SetUp() override {
        AccessibilityTest::SetUp();
        ASSERT_NE(bridge(), nullptr);
        previous_ = QAccessible::installUpdateHandler(record);
        bridge()->setActive(true);
        ASSERT_TRUE(QAccessible::isActive());
    }
    void TearDown() override {
        bridge()->setActive(false);
        QAccessible::installUpdateHandler(previous_);
        told().clear();
        AccessibilityTest::TearDown();
    }

    // The change sent one text update of the page, the whole page before for the whole page
    // now, and then the caret at the start of the top line.
    void expectPageTold(const QString& before, const std::string& what) {
        const QString now = visiblePageText(*form);
        std::vector<Told> page;
        for (const Told& t : told()) {
            if (t.object == form->RichEdit1 &&
                (t.type == QAccessible::TextUpdated || t.type == QAccessible::TextCaretMoved)) {
                page.push_back(t);
            }
        }
        ASSERT_EQ(page.size(), 2U) << what;
        EXPECT_EQ(page[0].type, QAccessible::TextUpdated) << what;
        EXPECT_EQ(page[0].removed, before) << what;
        EXPECT_EQ(page[0].inserted, now) << what;
        EXPECT_EQ(page[0].caret, 0) << what;
        EXPECT_EQ(page[1].type, QAccessible::TextCaretMoved) << what;
        EXPECT_EQ(page[1].caret, 0) << what;
        EXPECT_EQ(this->page()->textInterface()->cursorPosition(), 0) << what;
        EXPECT_EQ(this->page()->textInterface()->text(0, static_cast<int>(now.size())), now)
            << what;
    }

private:
    QAccessible::UpdateHandler previous_ = nullptr;
};

// The keys are on the page, and the page is what the focus is on: named, a read-only
// document with the lines shown as its text, the caret at the start of the top line.
TEST_F(PageEventsTest, TheFocusedObjectIsThePage) {
    openNumberedLines();
    ASSERT_TRUE(form->RichEdit1->hasFocus());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    QAccessibleInterface* focused = window->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, page());
    EXPECT_EQ(focused->text(QAccessible::Name), QStringLiteral("Страница"));
    EXPECT_EQ(focused->role(), QAccessible::Document);
    EXPECT_TRUE(focused->state().focused);
    EXPECT_TRUE(focused->state().focusable);
    EXPECT_FALSE(focused->state().invisible);
    ASSERT_NE(focused->textInterface(), nullptr);
    EXPECT_EQ(focused->textInterface()->text(0, focused->textInterface()->characterCount()),
              expectedPage(0, form->LinesPerPage()));
    EXPECT_EQ(focused->textInterface()->cursorPosition(), 0);
    // Where the page is drawn.
    EXPECT_EQ(focused->rect(),
              QRect(form->PaintBox1->mapToGlobal(QPoint()), form->PaintBox1->size()));

    // The keys given back to the store tell the bridge the page has the focus.
    form->ScrollBar2->setFocus();
    told().clear();
    form->RichEdit1->setFocus();
    const auto focus = std::find_if(told().begin(), told().end(),
                                    [](const Told& t) { return t.type == QAccessible::Focus; });
    ASSERT_NE(focus, told().end());
    EXPECT_EQ(focus->name, QStringLiteral("Страница"));
    EXPECT_EQ(focus->role, QAccessible::Document);
}

// Every way the page changes says so: scrolls by key, bar and wheel, the four turns, the
// re-wraps of a font and a size, and an open.
TEST_F(PageEventsTest, EveryNewPageSendsItsTextAndTheCaret) {
    openNumberedLines();
    const auto wheel = [this] {
        QWheelEvent notch(QPointF(10, 10), form->PaintBox1->mapToGlobal(QPointF(10, 10)), {},
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form->PaintBox1, &notch);
    };
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"Page Down", [&] { QTest::keyClick(form->RichEdit1, Qt::Key_PageDown); }},
        {"Down", [&] { QTest::keyClick(form->RichEdit1, Qt::Key_Down); }},
        {"Up on the bar", [&] { QTest::keyClick(form->ScrollBar2, Qt::Key_Up); }},
        {"a wheel notch", wheel},
        {"turned to 90", [&] { turnTo(90); }},
        {"turned to 180", [&] { turnTo(180); }},
        {"turned to 270", [&] { turnTo(270); }},
        {"turned back to 0", [&] { turnTo(0); }},
        {"in a larger font", [&] { form->N9->trigger(); }},
        {"in a smaller font", [&] { form->N10->trigger(); }},
        {"narrower", [&] { setOuterSize(700, 500); }},
        {"another text", [&] { openThroughDialog(writeFile("other.txt", numberedLines(50))); }},
    };
    for (const auto& [what, change] : changes) {
        form->RichEdit1->setFocus();
        const QString before = visiblePageText(*form);
        told().clear();
        change();
        expectPageTold(before, what);
    }
    // A page drawn again as it was tells nothing.
    told().clear();
    form->DrawPage();
    for (const Told& t : told()) {
        EXPECT_NE(t.type, QAccessible::TextUpdated);
        EXPECT_NE(t.type, QAccessible::TextCaretMoved);
    }
}

// Every control says what it is; the window's own captions stay, and the help text stays
// editable.
TEST_F(AccessibilityTest, BarsPanelsAndButtonsHaveNames) {
    const std::pair<QWidget*, QString> named[] = {
        {form->ScrollBar1, QStringLiteral("Прокрутка по строкам")},
        {form->ScrollBar2, QStringLiteral("Прокрутка по строкам")},
        {form->Panel1, QStringLiteral("Панель помощи")},
        {form->Memo1, QStringLiteral("Текст помощи")},
        {form->Button1, QStringLiteral("Закрыть помощь")},
        {form->Panel2, QStringLiteral("Панель поиска")},
        {form->Button2, QStringLiteral("Искать вверх")},
        {form->Button3, QStringLiteral("Искать вниз")},
        {form->Button4, QStringLiteral("Закрыть поиск")},
        {form->Panel3, QStringLiteral("Загрузка")},
        {form->Memo2, QStringLiteral("Сообщение о загрузке")},
        {form->ProgressBar1, QStringLiteral("Ход загрузки")},
    };
    for (const auto& [widget, name] : named) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(QAccessible::Name), name) << name.toStdString();
    }
    // Walking the window as a reader does, every control is named, the panels are groups, not
    // windows, and the page is met once: the widget it is drawn on is left out.
    QStringList unnamed;
    int pages = 0;
    std::vector<QAccessibleInterface*> left{QAccessible::queryAccessibleInterface(form.get())};
    while (!left.empty()) {
        QAccessibleInterface* item = left.back();
        left.pop_back();
        const QAccessible::Role role = item->role();
        EXPECT_NE(item->object(), static_cast<QObject*>(form->PaintBox1));
        pages += role == QAccessible::Document ? 1 : 0;
        if (item->object() != nullptr && item->object()->parent() == form->client()) {
            EXPECT_NE(role, QAccessible::Border) << item->text(QAccessible::Name).toStdString();
        }
        const bool control = role != QAccessible::Client && role != QAccessible::PopupMenu &&
                             role != QAccessible::MenuBar && role != QAccessible::Window;
        if (control && item->text(QAccessible::Name).isEmpty()) {
            unnamed.append(
                QStringLiteral("%1 in %2").arg(role).arg(item->parent()->text(QAccessible::Name)));
        }
        for (int i = 0; i < item->childCount(); ++i) {
            left.push_back(item->child(i));
        }
    }
    EXPECT_EQ(unnamed, QStringList());
    EXPECT_EQ(pages, 1);

    EXPECT_EQ(form->Button1->text(), QStringLiteral("X"));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Помощь"));
    EXPECT_FALSE(form->Memo1->isReadOnly());
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(form->Memo1)->state().readOnly);
}

} // namespace
} // namespace kvaros::test
