#include "WindowFixture.h"

#include <QScreen>

namespace kvaros::test {
namespace {

// Moving the window to a screen of another device pixel ratio shows the page composed again
// at that ratio, with no command given. Needs two screens of different ratios: ctest gives
// the offscreen platform those of two-screens.json; run by hand without them, it is skipped.
TEST(ScreenChangeTest, MovingToAScreenOfAnotherRatioRedrawsAtIt) {
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").contains(QStringLiteral("configfile="))) {
        GTEST_SKIP() << "run with QT_QPA_PLATFORM=offscreen:configfile=tests/ui/two-screens.json";
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    ASSERT_NE(screens[0]->devicePixelRatio(), screens[1]->devicePixelRatio());
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 200; ++i) {
        file.write(("line " + std::to_string(i) + " with some words on it\r\n").c_str());
    }
    file.close();
    TForm1 form(dialogs, 96);
    form.show();
    form.resize(700, 500);
    QApplication::processEvents();
    dialogs.openAnswers.emplace_back(path);
    form.N2->trigger();
    for (int move = 0; move < 2; ++move) {
        QScreen* other = form.screen() == screens[0] ? screens[1] : screens[0];
        const QString title = form.windowTitle();
        form.move(other->geometry().topLeft() + QPoint(40, 40));
        QApplication::processEvents();
        ASSERT_EQ(form.screen(), other);
        const double ratio = other->devicePixelRatio();
        const QImage& page = form.PaintBox1->page();
        EXPECT_EQ(page.devicePixelRatio(), ratio) << move;
        EXPECT_EQ(page.size(), (QSizeF(form.PaintBox1->size()) * ratio).toSize()) << move;
        EXPECT_EQ(form.windowTitle(), title);
        // What it shows is the page composed at that ratio.
        const QImage shown = page.copy();
        TopLine = 1;
        form.DrawPage();
        TopLine = 0;
        form.DrawPage();
        EXPECT_TRUE(shown == form.PaintBox1->page()) << move;
    }
}

} // namespace
} // namespace kvaros::test
