#include <AccessiblePage.h>
#include <AdvanceTable.h>

#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kvaros::platform {
namespace {

constexpr std::uint32_t kPx = document::kUnitsPerPixel;

// Two lines, "ab" and "c", 10 pixels apart, a 3, b 2.5 and c 4 pixels wide, on a widget
// shown 40 x 30 at whatever angle the test sets.
class TwoLines : public PageSource {
public:
    explicit TwoLines(QWidget* page, QWidget* keys = nullptr) : page_(page), keys_(keys) {}
    ShownPageKey key() const override {
        ShownPageKey key;
        key.text = this;
        key.extent = 30;
        key.lineStep = 10;
        key.angle = angle_;
        return key;
    }
    std::int32_t lineCount() const override { return 2; }
    void appendLine(std::int32_t i, QString& text,
                    std::vector<std::uint32_t>& unitAdvances) const override {
        if (i == 0) {
            text.append(QStringLiteral("ab"));
            unitAdvances.insert(unitAdvances.end(), {3 * kPx, 5 * kPx / 2});
        } else {
            text.append(QStringLiteral("c"));
            unitAdvances.push_back(4 * kPx);
        }
    }
    std::int32_t extent() const override { return 30; }
    QWidget* widget() const override { return page_; }
    QWidget* keyWidget() const override { return keys_ != nullptr ? keys_ : page_; }

    std::int32_t angle_ = 0;

private:
    QWidget* page_;
    QWidget* keys_;
};

// Each character's box on the widget at each angle, and the point at its centre finding it;
// the line end and the end of the page have none.
TEST(AccessiblePageTest, CharacterBoxesAreWhereThePageIsDrawnAtEachAngle) {
    QWidget page;
    page.setGeometry(100, 50, 40, 30);
    auto source = std::make_shared<TwoLines>(&page);
    makePageAccessible(source);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&page)->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("ab\nc"));
    EXPECT_EQ(shownPageText(*source), QStringLiteral("ab\nc"));

    // Upright, a is u 0..3 and b u 3..6 on v 0..10, c u 0..4 on v 10..20, on a page 40 x 30
    // (30 x 40 at a quarter turn), counter-clockwise.
    struct Row {
        std::int32_t angle;
        QRect a, b, c;
    };
    const Row rows[] = {
        {0, {0, 0, 3, 10}, {3, 0, 3, 10}, {0, 10, 4, 10}},
        {90, {0, 27, 10, 3}, {0, 24, 10, 3}, {10, 26, 10, 4}},
        {180, {37, 20, 3, 10}, {34, 20, 3, 10}, {36, 10, 4, 10}},
        {270, {30, 0, 10, 3}, {30, 3, 10, 3}, {20, 0, 10, 4}},
    };
    const QPoint origin = page.mapToGlobal(QPoint());
    for (const Row& row : rows) {
        source->angle_ = row.angle;
        const std::pair<int, QRect> boxes[] = {{0, row.a}, {1, row.b}, {3, row.c}};
        for (const auto& [offset, box] : boxes) {
            const QRect expected = box.translated(origin);
            EXPECT_EQ(text->characterRect(offset), expected) << row.angle << " at " << offset;
            EXPECT_EQ(text->offsetAtPoint(expected.center()), offset)
                << row.angle << " at " << offset;
        }
        EXPECT_TRUE(text->characterRect(2).isNull()) << row.angle;
        EXPECT_TRUE(text->characterRect(4).isNull()) << row.angle;
    }
}

// Drawn on one widget, the keys on another out of sight: the one with the keys is the page,
// named, focused as it is, where the page is drawn; the parent lists the page once.
TEST(AccessiblePageTest, TheWidgetWithTheKeysIsThePageWhereItIsDrawn) {
    QWidget window;
    window.setGeometry(100, 50, 200, 100);
    auto* drawn = new QWidget(&window);
    drawn->setGeometry(10, 20, 40, 30);
    auto* keys = new QWidget(&window);
    keys->setGeometry(0, 10000, 40, 30);
    keys->setFocusPolicy(Qt::StrongFocus);
    auto* other = new QWidget(&window);
    makePageAccessible(std::make_shared<TwoLines>(drawn, keys));
    window.show();

    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(keys);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("Страница"));
    EXPECT_EQ(page->role(), QAccessible::Document);
    EXPECT_TRUE(page->state().focusable);
    EXPECT_EQ(page->rect(), QRect(drawn->mapToGlobal(QPoint()), QSize(40, 30)));
    ASSERT_NE(page->textInterface(), nullptr);
    EXPECT_EQ(page->textInterface()->text(0, 4), QStringLiteral("ab\nc"));
    EXPECT_EQ(page->textInterface()->cursorPosition(), 0);
    EXPECT_EQ(page->textInterface()->characterRect(0).topLeft(), drawn->mapToGlobal(QPoint()));

    QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(&window);
    QList<QObject*> children;
    for (int i = 0; i < parent->childCount(); ++i) {
        children.append(parent->child(i)->object());
    }
    EXPECT_EQ(children, (QList<QObject*>{keys, other}));
    EXPECT_EQ(parent->indexOfChild(page), 0);
    EXPECT_EQ(parent->indexOfChild(QAccessible::queryAccessibleInterface(other)), 1);
    EXPECT_EQ(page->parent(), parent);

    window.hide();
    EXPECT_TRUE(page->state().invisible);
}

} // namespace
} // namespace kvaros::platform
