#include "WindowFixture.h"

#include <functional>

namespace kvaros::test {
namespace {

const QString kTooManyLines = QStringLiteral("Текст не помещается в окне: слишком много строк.");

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
        {"smaller window", [this] { setOuterSize(640, 600); }, &kTooManyLines},
        {"open a larger text",
         [this] {
             std::string text;
             for (int i = 0; i < 3000; ++i) {
                 text += "line\r\n";
             }
             openThroughDialog(writeFile("larger.txt", text));
         },
         &kLoadFailure},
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

} // namespace
} // namespace kvaros::test
