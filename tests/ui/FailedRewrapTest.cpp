#include "WindowFixture.h"

#include <QTimer>

#include <functional>

namespace kvaros::test {
namespace {

const QString kTooManyLines = QStringLiteral("Текст не помещается в окне: слишком много строк.");
const QString kLoadFailed =
    QStringLiteral("При загрузке файла возникла ошибка.\r\nПроверьте формат файла.");

// Everything a re-wrapping command touches, as the user and the next command see it.
struct WindowPicture {
    platform::Font font;
    document::AdvanceTable advances;
    double cellHeight = 0;
    int storeWidth = 0;
    int storeHeight = 0;
    std::int64_t storeLines = 0;
    std::int32_t angle = 0;
    std::int32_t topLine = 0;
    std::int32_t lineCount = 0;
    bool bar1Hidden = false;
    bool bar2Hidden = false;
    int bar1Max = 0;
    int bar2Max = 0;
    int bar1Position = 0;
    int bar2Position = 0;
    QRect paintBox;
    QString title;
    QImage page;

    bool operator==(const WindowPicture&) const = default;
};

class FailedRewrapTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        std::string text;
        for (int i = 0; i < 60; ++i) {
            text += "Para" + std::to_string(i) + " ";
            for (int w = 0; w < 40 + i % 17; ++w) {
                text += "word" + std::to_string(w) + " ";
            }
            text += "\r\n";
        }
        path = writeFile("paragraphs.txt", text);
        openThroughDialog(path);
        form->N11->trigger();
        setTop(37);
        form->DrawPage();
        // Every layout with more lines than this one now fails, as a text too large would.
        form->RichEdit1->setLineLimit(form->RichEdit1->store().displayLineCount());
    }

    WindowPicture picture() const {
        WindowPicture p;
        p.font = form->RichEdit1->Font();
        p.advances = form->RichEdit1->glyphs().advances();
        p.cellHeight = form->RichEdit1->glyphs().cellHeight();
        p.storeWidth = form->RichEdit1->Width();
        p.storeHeight = form->RichEdit1->Height();
        p.storeLines = form->RichEdit1->lineCount();
        p.angle = Angle;
        p.topLine = TopLine;
        p.lineCount = LineCount;
        p.bar1Hidden = form->ScrollBar1->isHidden();
        p.bar2Hidden = form->ScrollBar2->isHidden();
        p.bar1Max = form->ScrollBar1->Max();
        p.bar2Max = form->ScrollBar2->Max();
        p.bar1Position = form->ScrollBar1->Position();
        p.bar2Position = form->ScrollBar2->Position();
        p.paintBox = form->PaintBox1->geometry();
        p.title = title();
        p.page = form->PaintBox1->page();
        return p;
    }

    std::string path;
};

TEST_F(FailedRewrapTest, EveryRewrappingCommandThatFailsLeavesTheWindowAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> command;
        const QString* message;
    };
    const Case cases[] = {
        {"font step up", [this] { form->N9->trigger(); }, &kTooManyLines},
        {"font dialog",
         [this] {
             dialogs.fontAnswers.emplace_back([](platform::Font& font) {
                 font.Name = QStringLiteral("DejaVu Sans");
                 font.setSize(26);
             });
             form->N8->trigger();
         },
         &kTooManyLines},
        {"turn left", [this] { form->N4->trigger(); }, &kTooManyLines},
        {"turn right", [this] { form->N5->trigger(); }, &kTooManyLines},
        {"open a larger text",
         [this] {
             std::string text;
             for (int i = 0; i < 3000; ++i) {
                 text += "line\r\n";
             }
             openThroughDialog(writeFile("larger.txt", text));
         },
         &kLoadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPicture before = picture();
        const platform::Font dialogFont = form->FontDialog1Font;
        dialogs.messages.clear();
        c.command();
        QApplication::processEvents();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages.front(), *c.message);
        const WindowPicture after = picture();
        EXPECT_EQ(after.font, before.font);
        EXPECT_TRUE(after.advances == before.advances);
        EXPECT_EQ(after.cellHeight, before.cellHeight);
        EXPECT_EQ(after.storeWidth, before.storeWidth);
        EXPECT_EQ(after.storeHeight, before.storeHeight);
        EXPECT_EQ(after.storeLines, before.storeLines);
        EXPECT_EQ(after.angle, before.angle);
        EXPECT_EQ(after.topLine, before.topLine);
        EXPECT_EQ(after.lineCount, before.lineCount);
        EXPECT_EQ(after.bar1Hidden, before.bar1Hidden);
        EXPECT_EQ(after.bar2Hidden, before.bar2Hidden);
        EXPECT_EQ(after.bar1Max, before.bar1Max);
        EXPECT_EQ(after.bar2Max, before.bar2Max);
        EXPECT_EQ(after.bar1Position, before.bar1Position);
        EXPECT_EQ(after.bar2Position, before.bar2Position);
        EXPECT_EQ(after.paintBox, before.paintBox);
        EXPECT_EQ(after.title, before.title);
        EXPECT_TRUE(after.page == before.page);
        EXPECT_EQ(form->FontDialog1Font, dialogFont);
        // The page shown is the one the window would draw now: no half-changed wrap behind it.
        form->DrawPage();
        EXPECT_TRUE(form->PaintBox1->page() == before.page);
    }
    // A change the limit allows still works afterwards.
    dialogs.messages.clear();
    form->N10->trigger();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(form->RichEdit1->Font().Size(), 8);
    EXPECT_EQ(LineCount, form->RichEdit1->lineCount());
}

// A resize whose wrap fails keeps the lines in force and never shows one cut at the page's
// edge: the page takes the window's size where the lines fit it, and where they do not the
// window goes back, along the lines only, to as wide as they are. One message says so.
TEST_F(FailedRewrapTest, AResizeThatFailsKeepsTheLinesWholeOnThePage) {
    struct Case {
        const char* name;
        std::int32_t angle;
        int width; // the outer size asked for, from 1032 x 776
        int height;
        bool wider; // the lines fit the new page
    };
    const Case cases[] = {
        {"narrower and lower, upright", 0, 640, 600, false},
        {"lower, turned left", 90, 1032, 500, false},
        {"narrower and lower, turned right", 270, 800, 500, false},
        {"a pixel wider, upright", 0, 1033, 700, true},
        {"a pixel higher, turned left", 90, 900, 777, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->RichEdit1->setLineLimit(std::numeric_limits<std::int32_t>::max());
        setOuterSize(1032, 776);
        turnTo(c.angle);
        if (c.wider) {
            // Laid out at the page, so that a pixel more keeps every break and the count.
            setOuterSize(c.width - (c.angle == 0 ? 1 : 0), c.height - (c.angle == 0 ? 0 : 1));
        }
        const std::int64_t lines = form->RichEdit1->store().displayLineCount();
        form->RichEdit1->setLineLimit(c.wider ? lines - 1 : lines);
        setTop(20);
        form->DrawPage();
        const WindowPicture before = picture();
        dialogs.messages.clear();

        const navigation::Extent asked = navigation::clientForOuter({c.width, c.height});
        // As a window manager resizes: once, and the window may answer with a size of its own.
        form->resize(asked.width, asked.height + form->menuBar()->height());
        QApplication::processEvents();

        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages.front(), kTooManyLines);
        const WindowPicture after = picture();
        EXPECT_EQ(after.storeWidth, before.storeWidth);
        EXPECT_EQ(after.storeLines, before.storeLines);
        EXPECT_EQ(after.lineCount, before.lineCount);
        EXPECT_EQ(after.topLine, before.topLine);
        EXPECT_EQ(after.bar1Max, before.bar1Max);
        EXPECT_EQ(after.bar2Max, before.bar2Max);
        EXPECT_EQ(after.bar1Position, before.bar1Position);
        EXPECT_EQ(after.bar2Position, before.bar2Position);
        EXPECT_EQ(after.title, before.title);
        // Across the lines the window is as the reader made it; along them, where they do not
        // fit, it is back.
        const QWidget* client = form->client();
        const bool turned = c.angle == 90 || c.angle == 270;
        EXPECT_EQ(turned ? client->width() : client->height(), turned ? asked.width : asked.height);
        if (c.wider) {
            EXPECT_EQ(client->size(), QSize(asked.width, asked.height));
        }
        // The page is laid out for the window it is in, and no line is wider than the page.
        const navigation::WindowGeometry g =
            navigation::windowGeometry({client->width(), client->height()}, c.angle);
        EXPECT_EQ(after.paintBox,
                  QRect(g.paintArea.left, g.paintArea.top, g.paintArea.width, g.paintArea.height));
        EXPECT_LE(after.storeWidth, g.storeOnResize.width);
        EXPECT_EQ(after.storeHeight, g.storeOnResize.height);
        form->DrawPage();
        EXPECT_TRUE(form->PaintBox1->page() == after.page);
    }
}

// The window manager may go on resizing while the message is shown: those failures are the
// same one, and say nothing more.
TEST_F(FailedRewrapTest, ResizesThatFailWhileTheMessageIsShownAddNoMessage) {
    dialogs.modalWindows = true;
    int resizes = 0;
    QTimer manager;
    QObject::connect(&manager, &QTimer::timeout, form.get(), [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            return;
        }
        if (resizes < 3) {
            ++resizes;
            form->resize(form->width() - 20, form->height());
        } else {
            // Boxes stacked over the first would not take the keys back one after another.
            box->close();
        }
    });
    manager.start(0);
    setOuterSize(640, 776);
    for (int i = 0; i < 200 && (resizes == 0 || QApplication::activeModalWidget() != nullptr);
         ++i) {
        QTest::qWait(5);
    }
    manager.stop();
    QApplication::processEvents();
    ASSERT_GE(resizes, 1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages.front(), kTooManyLines);
    EXPECT_LE(form->RichEdit1->Width(),
              navigation::windowGeometry({form->client()->width(), form->client()->height()}, Angle)
                  .storeOnResize.width);
}

} // namespace
} // namespace kvaros::test
