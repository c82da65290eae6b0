#include "WindowFixture.h"

#include <PageSource.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <limits>
#include <utility>

namespace kvaros::test {
namespace {

class AccessibilityTest : public WindowTest {
protected:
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
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(form->PaintBox1);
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
    QAccessibleTextInterface* page =
        QAccessible::queryAccessibleInterface(form->PaintBox1)->textInterface();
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
    QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(form->PaintBox1)->textInterface();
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
    QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(form->PaintBox1)->textInterface();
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

} // namespace
} // namespace kvaros::test
