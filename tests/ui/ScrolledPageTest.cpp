#include "WindowFixture.h"

#include <QBackingStore>

#include <algorithm>
#include <cmath>

namespace kvaros::test {
namespace {

// A page reached by scrolling is put together from the page before it; it must hold exactly
// the pixels of the same page composed afresh, at every angle and for every kind of move.
class ScrolledPageTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        setOuterSize(900, 640);
        std::string text;
        // Lines of different lengths, with descenders, accents and capitals, so that the cells
        // of neighbouring lines overlap and a wrong band shows.
        // Ў, Й, Ѓ and Ќ reach above the line's cell, and the low bar below it, into the margin
        // rows of a line drawn on its own.
        const QString words[] = {QStringLiteral("Щука"),   QStringLiteral("ёлка"),
                                 QStringLiteral("глупый"), QStringLiteral("ЁЖИК"),
                                 QStringLiteral("jumpy"),  QStringLiteral("дрозд"),
                                 QStringLiteral("ЎЙЃЌ"),   QStringLiteral("__|__")};
        for (int i = 0; i < 400; ++i) {
            QString line;
            for (int w = 0; w < 1 + (i * 7) % 23; ++w) {
                line += words[(i + w) % 8] + QLatin1Char(' ');
            }
            text += cp1251(line) + "\r\n";
        }
        path = writeFile("scroll.txt", text);
        openThroughDialog(path);
    }

    // The page a fresh window composes for the present view state and font size.
    QImage freshPage() {
        const std::int32_t angle = Angle;
        const std::int32_t top = TopLine;
        ScriptedDialogs otherDialogs;
        TForm1 other(otherDialogs, 96);
        other.show();
        other.resize(form->size());
        QApplication::processEvents();
        otherDialogs.openAnswers.emplace_back(QString::fromStdString(path));
        other.N2->trigger();
        platform::Font font = other.RichEdit1->Font();
        font.setSize(form->RichEdit1->Font().Size());
        other.RichEdit1->setFont(font);
        for (const Turn& turn : kTurns) {
            if (turn.angle == angle) {
                (other.*turn.command)->trigger();
            }
        }
        TopLine = top;
        other.DrawPage();
        QImage page = other.PaintBox1->page();
        Form1 = form.get();
        return page;
    }

    // The part of the window's backing store where the page is, as the screen is sent it.
    QImage heldPage() const {
        QBackingStore* store = form->backingStore();
        QPaintDevice* device = store != nullptr ? store->paintDevice() : nullptr;
        if (device == nullptr || device->devType() != QInternal::Image) {
            ADD_FAILURE() << "the backing store is no image";
            return {};
        }
        const double ratio = form->PaintBox1->devicePixelRatioF();
        const QPoint at = form->PaintBox1->mapTo(form.get(), QPoint(0, 0));
        const QImage& page = form->PaintBox1->page();
        QImage held = static_cast<QImage*>(device)
                          ->copy(QRect(QPoint(static_cast<int>(std::lround(at.x() * ratio)),
                                              static_cast<int>(std::lround(at.y() * ratio))),
                                       page.size()))
                          .convertToFormat(QImage::Format_RGB32);
        held.setDevicePixelRatio(page.devicePixelRatio());
        return held;
    }

    std::string path;
};

// Some glyph of the text has ink outside the line's cell, above or below it.
bool inkOutsideTheCell(const platform::GlyphTable& glyphs, const std::string& bytes) {
    return std::ranges::any_of(bytes, [&glyphs](const char c) {
        const QRectF ink =
            glyphs.rawFont().boundingRect(glyphs.glyph(static_cast<unsigned char>(c)));
        return ink.top() < -glyphs.ascent() || ink.bottom() > glyphs.cellHeight() - glyphs.ascent();
    });
}

TEST_F(ScrolledPageTest, EveryMoveGivesThePageComposedAfresh) {
    for (const int points : {12, 20}) {
        platform::Font font = form->RichEdit1->Font();
        font.setSize(points);
        form->RichEdit1->setFont(font);
        ASSERT_TRUE(inkOutsideTheCell(form->RichEdit1->glyphs(), cp1251(QStringLiteral("ЎЙЃЌ__"))))
            << points;
        for (const Turn& turn : kTurns) {
            (form.get()->*turn.command)->trigger();
            const std::int32_t n = form->LinesPerPage();
            ASSERT_GT(n, 3);
            const std::int32_t moves[] = {1, 1, 5, -1, -3, n - 1, -(n - 1), 2 * n, -n, 7, -12};
            for (const std::int32_t move : moves) {
                TopLine = std::max(0, TopLine + move);
                form->DrawPage();
                const QImage scrolled = form->PaintBox1->page();
                const std::int32_t top = TopLine;
                EXPECT_TRUE(scrolled == freshPage()) << points << " points, angle " << turn.angle
                                                     << ", move " << move << " to line " << top;
                TopLine = top;
            }
            // Near the end of the text, where the page runs out of lines.
            TopLine = LineCount - n / 2;
            form->DrawPage();
            TopLine = LineCount - n / 2 + 3;
            form->DrawPage();
            const QImage scrolled = form->PaintBox1->page();
            EXPECT_TRUE(scrolled == freshPage())
                << points << " points, angle " << turn.angle << " at the end";
            TopLine = 0;
            form->DrawPage();
        }
    }
}

} // namespace
} // namespace kvaros::test

namespace kvaros::test {
namespace {

// What the window sends the screen is the page composed, after every move and after the same
// page drawn again, which is shown without being painted anew.
TEST_F(ScrolledPageTest, TheWindowHoldsEveryPageShown) {
    for (const Turn& turn : kTurns) {
        (form.get()->*turn.command)->trigger();
        const std::int32_t n = form->LinesPerPage();
        for (const std::int32_t move : {0, 1, 5, -3, n, 0, -n}) {
            TopLine = std::max(0, TopLine + move);
            form->DrawPage();
            EXPECT_TRUE(heldPage() == form->PaintBox1->page())
                << "angle " << turn.angle << ", move " << move;
        }
    }
}

} // namespace
} // namespace kvaros::test
