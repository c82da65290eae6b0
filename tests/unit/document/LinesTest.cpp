/*
 * Pins how a TextStore cuts a text into display lines and how its line queries answer, inside the
 * range and past it. The tests build stores from short texts through makeStore and compare the
 * results with values worked out by hand or with each other. Two ways of counting run through
 * them: the display lines include the empty one after a final line end, while lineCount leaves it
 * out. No state is shared between tests; one changes its store after building it, and there the
 * order of setter, query and wrap() is what is tested.
 */
#include "StoreHelpers.h"

#include <gtest/gtest.h>

namespace kvaros::document {
namespace {

using test::displayLines;
using test::makeStore;

struct LineEndCase {
    std::string text;
    std::vector<std::string> lines; // display lines, the empty last one included
    // The expected lineCount: one less than lines.size() when the last display line is empty, so
    // the empty text counts 0.
    std::int64_t count;
};

// CR LF is one line end, but LF CR is two. "\r\r\n\n" reads as CR, CR LF, LF: three ends, so four
// empty display lines and a count of 3. The text with a zero byte is built with its length, since
// the bare literal would stop at that byte.
TEST(Lines, EachLineEndEndsOneLineAndTheCountDropsAnEmptyLastLine) {
    const std::vector<LineEndCase> cases = {
        {"", {""}, 0},
        {"abc", {"abc"}, 1},
        {"abc\r\n", {"abc", ""}, 1},
        {"abc\r\n\r\n", {"abc", "", ""}, 2},
        {"abc\n", {"abc", ""}, 1},
        {"abc\r", {"abc", ""}, 1},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}, 4},
        {"\r\n", {"", ""}, 1},
        {"\n\r", {"", "", ""}, 2},
        {"\r\r\n\n", {"", "", "", ""}, 3},
        {"\n\n\n", {"", "", "", ""}, 3},
        {"x\r\ry", {"x", "", "y"}, 3},
        {std::string("a\0b\n", 4), {std::string("a\0b", 3), ""}, 1},
    };
    for (const auto& c : cases) {
        const TextStore store = makeStore(c.text);
        EXPECT_EQ(displayLines(store), c.lines) << testing::PrintToString(c.text);
        EXPECT_EQ(store.lineCount(), c.count) << testing::PrintToString(c.text);
        for (std::int64_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(store.lineText(i), c.lines[static_cast<std::size_t>(i)]);
        }
    }
}

TEST(Lines, QueriesPastTheEndAreEmpty) {
    const TextStore store = makeStore("one\r\ntwo\r\n");
    ASSERT_EQ(store.lineCount(), 2);
    EXPECT_EQ(store.lineText(1), "two");
    // Index 2 is a display line, yet it gets no text: lineText goes by lineCount, whereas
    // lineStart below still knows that line.
    for (const std::int64_t i :
         {std::int64_t{-1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{1} << 40}) {
        EXPECT_TRUE(store.lineText(i).empty()) << i;
    }
    EXPECT_EQ(store.lineStart(2), 10u); // the empty last display line
    // Lines past the last display line are clamped to it, so they answer with the text's size, 10.
    EXPECT_EQ(store.lineStart(3), 10u);
    EXPECT_EQ(store.lineContentEnd(7), 10u);
    EXPECT_EQ(store.lineOfOffset(10), 2);
    EXPECT_EQ(store.lineOfOffset(999), 2);
}

TEST(Lines, LineTextIsCappedButOffsetsAreNot) {
    const std::string longLine(5000, 'x');
    const TextStore store = makeStore(longLine + "\nshort");
    ASSERT_EQ(store.lineCount(), 2);
    EXPECT_EQ(store.lineText(0).size(), TextStore::kMaxLineText);
    // The same address shows that the text is a view into the store's own bytes.
    EXPECT_EQ(store.lineText(0).data(), store.text().data());
    EXPECT_EQ(store.lineContentEnd(0), 5000u);
    EXPECT_EQ(store.lineText(1), "short");
}

TEST(Lines, OffsetsAndLinesRoundTrip) {
    const std::string text = "alpha beta gamma\r\n\r\ndelta epsilon\rzeta\n eta theta iota";
    for (const std::uint64_t width : {0u, 1u, 4u, 7u, 100u}) {
        const TextStore store = makeStore(text, width);
        const std::int64_t lines = store.displayLineCount();
        for (std::int64_t i = 0; i < lines; ++i) {
            // Holds only if no two display lines share a start.
            EXPECT_EQ(store.lineOfOffset(store.lineStart(i)), i);
            EXPECT_LE(store.lineStart(i), store.lineContentEnd(i));
        }
        // The offset just past the last byte is included: it must belong to the last display line.
        for (std::uint64_t o = 0; o <= text.size(); ++o) {
            const std::int64_t line = store.lineOfOffset(o);
            EXPECT_LE(store.lineStart(line), o);
            if (line + 1 < lines) {
                EXPECT_LT(o, store.lineStart(line + 1));
            }
        }
    }
}

// The queries answer from the lines in force; a new text or layout shows only after wrap().
TEST(Lines, NewTextOrLayoutIsWrappedByTheWrapStep) {
    TextStore store = makeStore("aaaa bbbb", 100);
    EXPECT_EQ(store.lineCount(), 1);
    store.setLayout(store.advances(), 5);
    EXPECT_TRUE(store.needsWrap());
    EXPECT_EQ(store.lineCount(), 1);
    EXPECT_EQ(store.wrapWidthUnits(), 100u);
    store.wrap();
    EXPECT_FALSE(store.needsWrap());
    EXPECT_EQ(store.lineCount(), 2);
    const std::uint64_t generation = store.wrapGeneration();
    store.setLayout(store.advances(), 5); // unchanged: the wrap stays
    EXPECT_FALSE(store.needsWrap());
    store.wrap();
    EXPECT_EQ(store.wrapGeneration(), generation);
    EXPECT_EQ(store.lineText(1), "bbbb");
    AdvanceTable wider = store.advances();
    wider.units['a'] = 2;
    store.setLayout(wider, 5);
    store.wrap();
    // Two a's take 4 of the 5 units and a third would make 6, so the word itself is broken.
    EXPECT_EQ(displayLines(store), (std::vector<std::string>{"aa", "aa ", "bbbb"}));
    const std::string next = "x\ny\nz";
    store.setText(TextBuffer::fromBytes(next.data(), next.size()));
    // Unlike a new layout, a new text drops the old lines at once.
    EXPECT_EQ(store.lineCount(), 0);
    store.wrap();
    EXPECT_EQ(store.lineCount(), 3);
    EXPECT_EQ(store.lineText(2), "z");
}

// A display line's paragraph begins on the display line after the last line end before it:
// the lines a long source line wraps into share its first display line.
TEST(Lines, EachDisplayLineFindsTheStartOfItsParagraph) {
    // Width 6: "aaaa bbbb cccc" wraps into three display lines; CR LF and a lone CR end lines.
    const TextStore store = makeStore("aaaa bbbb cccc\r\ndd\reeee ffff\nx", 6);
    const std::vector<std::string> lines = displayLines(store);
    ASSERT_EQ(lines.size(), 7u) << "the wrap of the fixture";
    const std::vector<std::string> expected = {"aaaa ", "aaaa ", "aaaa ", "dd",
                                               "eeee ", "eeee ", "x"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(store.paragraphText(static_cast<std::int64_t>(i)), expected[i]) << "line " << i;
    }
    EXPECT_TRUE(store.paragraphText(-1).empty());
    EXPECT_TRUE(store.paragraphText(store.lineCount()).empty());
}

} // namespace
} // namespace kvaros::document
