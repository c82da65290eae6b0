/*
 * Checks that the reader keeps their place in the text while turns, window sizes, font changes and
 * reopening wrap it anew. The fixture opens a generated file whose words are unique, scrolls into
 * the middle of a paragraph and remembers the word on top. Commands then run one after another;
 * after each the word must still be in the top line, and once the starting layout is back, the
 * same line must be on top. A second test does this for the place past the last line.
 */
#include "WindowFixture.h"

#include <functional>
#include <vector>

namespace kvaros::test {
namespace {

// Long paragraphs of words that are all different, so that a word names its place in the text.
class ReaderPlaceTest : public WindowTest {
protected:
    // The base class goes first, as openThroughDialog needs what it sets up. The first test also
    // calls this itself, once per case.
    void SetUp() override {
        WindowTest::SetUp();
        std::string text;
        int word = 0;
        for (int p = 0; p < 40; ++p) {
            // Between 120 and 209 words, varied by paragraph: 120, 157, 194, then 141.
            for (int w = 0; w < 120 + (p * 37) % 90; ++w) {
                // Counting from 100000 keeps the numbers at six digits, so no word is the
                // beginning of another.
                text += "w" + std::to_string(100000 + word++) + " ";
            }
            text += "\r\n";
        }
        path = writeFile("paragraphs.txt", text);
        openThroughDialog(path);
    }

    // Scrolls as the reader does, to a line that starts inside a paragraph.
    void scrollIntoAParagraph(std::int32_t lines) {
        // Takes at least the given number of steps, then goes on while the top line begins a
        // paragraph. There must be wrapped text below, or no line would end the loop.
        for (std::int32_t i = 0; i < lines || startsParagraph(); ++i) {
            std::int32_t scratch = 0;
            form->ScrollBar2Scroll(form->ActiveBar(), navigation::lineForwardCode(Angle), scratch);
        }
    }

    bool startsParagraph() const {
        const document::TextStore& store = form->RichEdit1->store();
        const std::uint64_t start = store.lineStart(TopLine);
        // The test for 0 comes first, so the byte before the start is read only when there is one.
        return start == 0 || store.text().data()[start - 1] == '\n';
    }

    // The word the top line begins with.
    std::string topWord() const {
        const std::string_view line = form->RichEdit1->lineText(TopLine);
        // Without a space find gives npos and the whole line is taken. The copy stays valid while
        // later steps rewrap or reopen the text.
        return std::string(line.substr(0, line.find(' ')));
    }

    bool topLineHolds(const std::string& word) const {
        return form->RichEdit1->lineText(TopLine).find(word + " ") != std::string_view::npos;
    }

    void reopen() { openThroughDialog(path); }

    std::string path;
};

TEST_F(ReaderPlaceTest, RewrapsThatComeBackToALayoutComeBackToItsTopLine) {
    using Step = std::function<void()>;
    const Step left = [this] { form->N4->trigger(); };
    const Step right = [this] { form->N5->trigger(); };
    const Step upsideDown = [this] { form->N6->trigger(); };
    const Step normal = [this] { form->N11->trigger(); };
    const Step larger = [this] { form->N9->trigger(); };
    const Step smaller = [this] { form->N10->trigger(); };
    const Step small = [this] { setOuterSize(1000, 700); };
    const Step big = [this] { setOuterSize(1300, 850); };
    const Step start = [this] { setOuterSize(1032, 776); };
    const auto dialogFont = [this](int points) {
        // points is copied into both lambdas, since the call that made the step has long returned
        // when the step runs.
        return [this, points] {
            dialogs.fontAnswers.emplace_back([points](platform::Font& font) {
                font.Name = QStringLiteral("Arial");
                font.setSize(points);
            });
            form->N8->trigger();
        };
    };
    const Step reopenSame = [this] { reopen(); };
    const auto times = [](int n, std::vector<Step> steps) {
        std::vector<Step> all;
        for (int i = 0; i < n; ++i) {
            all.insert(all.end(), steps.begin(), steps.end());
        }
        return all;
    };

    struct Case {
        const char* name;
        std::vector<Step> setup; // lays out the starting layout, before the reader moves
        std::vector<Step> steps; // the last one comes back to the starting layout
    };
    // The mixed case undoes its own changes: smaller takes back larger, start restores the window
    // size and normal the angle.
    const Case cases[] = {
        {"left and upright, six times", {normal}, times(6, {left, normal})},
        {"all four angles, twice", {normal}, times(2, {right, upsideDown, left, normal})},
        {"window sizes, five times", {small}, times(5, {big, small})},
        {"font steps at 8 points, three times",
         {smaller},
         times(3, {larger, larger, smaller, smaller})},
        {"font dialog sizes", {}, {dialogFont(20), dialogFont(9), dialogFont(36), dialogFont(12)}},
        {"turned, then the same file opened again", {}, {left, reopenSame, right, reopenSame}},
        {"everything mixed",
         {normal},
         {larger, left, small, smaller, start, upsideDown, big, start, normal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (const Step& step : c.setup) {
            step();
        }
        // Only after the setup, which rewraps the text and would change the line number recorded
        // next.
        scrollIntoAParagraph(150);
        const std::int32_t top = TopLine;
        const std::string word = topWord();
        // Guards the checks below: an empty word would make topLineHolds look for a mere space,
        // which nearly any line has.
        ASSERT_TRUE(word.starts_with("w")) << word;
        int n = 0;
        for (const Step& step : c.steps) {
            step();
            ++n;
            // In between, the word may stand anywhere in the top line, because other widths break
            // the lines elsewhere. Only after the last step must the line number and first word
            // match exactly.
            EXPECT_TRUE(topLineHolds(word)) << "step " << n << ": " << word << " not in \""
                                            << form->RichEdit1->lineText(TopLine) << "\"";
            EXPECT_EQ(form->ActiveBar()->Position(),
                      navigation::barPositionOfTopLine(Angle, TopLine, LineCount));
        }
        EXPECT_EQ(TopLine, top);
        EXPECT_EQ(topWord(), word);
    }
}

// The place past the last line of a text that does not end with a line end stays past it.
TEST_F(ReaderPlaceTest, TheEndOfATextWithoutAFinalLineEndStaysTheEnd) {
    openThroughDialog(writeFile("no-final-end.txt", "one two three\r\nfour five six seven"));
    ASSERT_EQ(LineCount, 2);
    form->ActiveBar()->raiseScroll(platform::scBottom, form->ActiveBar()->Max());
    // The lines are 0 and 1, so a top line of 2 is the empty place after them.
    ASSERT_EQ(TopLine, LineCount);
    const std::function<void()> steps[] = {
        [this] { form->N4->trigger(); },    [this] { form->N6->trigger(); },
        [this] { setOuterSize(700, 500); }, [this] { form->N9->trigger(); },
        [this] { form->N10->trigger(); },   [this] { setOuterSize(1032, 776); },
        [this] { form->N11->trigger(); },
    };
    for (const auto& step : steps) {
        step();
        // Compared with the current LineCount and not with 2, as a step may wrap the text into
        // more lines.
        EXPECT_EQ(TopLine, LineCount);
        EXPECT_TRUE(form->RichEdit1->lineText(TopLine).empty());
        // arg replaces both %1 markers, so two lines give [2:2].
        EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [%1:%1]").arg(LineCount));
    }
}

} // namespace
} // namespace kvaros::test
