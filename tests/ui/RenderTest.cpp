#include "WindowFixture.h"

#include <QTransform>

#include <cmath>

namespace kvaros::test {
namespace {

// Ink is any pixel clearly darker than the page.
bool isInk(QRgb pixel) {
    return qGray(pixel) < 160;
}

// The bounding box of the ink inside a region of an image.
QRect inkBox(const QImage& image, const QRect& region) {
    QRect box;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (isInk(image.pixel(x, y))) {
                box = box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return box;
}

// True when no pixel of b within one pixel of (x, y) is near a's shade there: glyphs turned
// by the font engine are hinted along another axis, so antialiased edges may move by a pixel.
bool differsNearby(const QImage& a, const QImage& b, int x, int y) {
    const int shade = qGray(a.pixel(x, y));
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint q(x + dx, y + dy);
            if (b.rect().contains(q) && std::abs(qGray(b.pixel(q)) - shade) <= 96) {
                return false;
            }
        }
    }
    return true;
}

// Share of pixels of either image that have no close match in the other.
double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return 1.0;
    }
    long differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (differsNearby(a, b, x, y) || differsNearby(b, a, x, y)) {
                ++differing;
            }
        }
    }
    return static_cast<double>(differing) / (a.width() * a.height());
}

class RenderTest : public WindowTest {
protected:
    // Lines of capitals of known lengths, so each line's ink is easy to find.
    void openLines() {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            text += std::string(static_cast<std::size_t>(5 + i % 7), 'H') + "\r\n";
        }
        openThroughDialog(writeFile("lines.txt", text));
    }

    QImage page() const { return form->PaintBox1->page(); }
    // Logical lengths in the page image's device pixels.
    double ratio() const { return form->PaintBox1->devicePixelRatioF(); }
    int device(int logical) const { return static_cast<int>(std::lround(logical * ratio())); }
    QRect device(const QRect& r) const {
        return {device(r.x()), device(r.y()), device(r.width()), device(r.height())};
    }
};

TEST_F(RenderTest, TitleShowsCountAndTopLine) {
    openLines();
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [200:0]"));
    std::int32_t scratch = 0;
    form->ScrollBar2Scroll(form->ScrollBar2, 1, scratch);
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [200:1]"));
}

// At every angle the first lines land where their reference points say: the first line
// along the edge that is the top of the turned page, the next one LineStep further on.
TEST_F(RenderTest, LinesLandAtTheirReferencePointsAtEveryAngle) {
    openLines();
    const int W = form->PaintBox1->width();
    const int H = form->PaintBox1->height();
    const int step = form->LineStep();
    struct Case {
        QAction* command;
        std::int32_t angle;
        QRect firstCell;  // the cell of line 0
        QRect secondCell; // the cell of line 1
    };
    const Case cases[] = {
        {form->N11, 0, QRect(0, 0, W, step), QRect(0, step, W, step)},
        {form->N4, 90, QRect(0, 0, step, H), QRect(step, 0, step, H)},
        {form->N6, 180, QRect(0, H - step, W, step), QRect(0, H - 2 * step, W, step)},
        {form->N5, 270, QRect(W - step, 0, step, H), QRect(W - 2 * step, 0, step, H)},
    };
    // Run again on screens of other device pixel ratios: the page is composed at the ratio.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        ASSERT_DOUBLE_EQ(ratio(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    for (const Case& c : cases) {
        c.command->trigger();
        ASSERT_EQ(Angle, c.angle);
        ASSERT_EQ(TopLine, 0);
        const QImage image = page();
        ASSERT_EQ(image.size(), QSize(device(W), device(H)));
        const QRect first = inkBox(image, device(c.firstCell));
        const QRect second = inkBox(image, device(c.secondCell));
        ASSERT_FALSE(first.isEmpty()) << c.angle;
        ASSERT_FALSE(second.isEmpty()) << c.angle;
        // Line 0 holds 5 letters and line 1 holds 6: the second is longer along the line.
        const bool horizontal = c.angle == 0 || c.angle == 180;
        const int along0 = horizontal ? first.width() : first.height();
        const int along1 = horizontal ? second.width() : second.height();
        EXPECT_GT(along1, along0) << c.angle;
        // The text starts at the reference corner's edge.
        switch (c.angle) {
        case 0:
            EXPECT_LE(first.left(), device(2));
            break;
        case 90:
            EXPECT_GE(first.bottom(), device(H - 3));
            break;
        case 180:
            EXPECT_GE(first.right(), device(W - 3));
            break;
        case 270:
            EXPECT_LE(first.top(), device(2));
            break;
        default:
            FAIL() << "no such angle " << c.angle;
        }
    }
}

// A turned page is the upright page turned: the same glyphs, as crisp, in the same places.
TEST_F(RenderTest, TurnedPagesMatchTheUprightPageTurned) {
    openLines();
    form->N11->trigger();
    const QImage upright = page();
    form->N6->trigger();
    const QImage upside = page();
    EXPECT_LT(differingShare(upside.transformed(QTransform().rotate(180)), upright), 0.0005);

    // For the quarter turns the page must be upright on a paint area of swapped size:
    // a window whose paint area is H x W holds the same lines after "Влево" as this one
    // upright, both stores being as wide as the lines' room less the margin.
    const int W = form->PaintBox1->width();
    const int H = form->PaintBox1->height();
    setOuterSize(H + 35, W + 80);
    form->N4->trigger();
    ASSERT_EQ(form->RichEdit1->Width(), W - 10);
    const QImage left = page();
    EXPECT_LT(differingShare(left.transformed(QTransform().rotate(90)), upright), 0.0005);
    form->N5->trigger();
    const QImage right = page();
    EXPECT_LT(differingShare(right.transformed(QTransform().rotate(-90)), upright), 0.0005);
}

TEST_F(RenderTest, EveryDrawnLineFitsTheStoreWidth) {
    std::string text;
    for (int i = 0; i < 50; ++i) {
        text += cp1251(QStringLiteral("Широкая строка ШШШШ жжжж WWWW mmmm %1 ").arg(i).repeated(6));
        text += "\r\n";
    }
    openThroughDialog(writeFile("wide.txt", text));
    setOuterSize(800, 600);
    const QImage image = page();
    const QRect ink = inkBox(image, image.rect());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.right(), device(form->RichEdit1->Width()));
}

// The window system's repaint shows the composed page again, pixel for pixel, at each angle.
TEST_F(RenderTest, PageIsShownAgainWhenTheWindowRepaints) {
    openLines();
    for (const Turn& turn : kTurns) {
        (form.get()->*turn.command)->trigger();
        form->PaintBox1->update();
        QApplication::processEvents();
        const QImage shown =
            form->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(inkBox(shown, shown.rect()).isEmpty()) << turn.angle;
        EXPECT_TRUE(shown == form->PaintBox1->page()) << turn.angle;
    }
}

} // namespace
} // namespace kvaros::test
