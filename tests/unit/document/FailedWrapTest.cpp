#include "StoreHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kvaros::document::test {
namespace {

// A re-wrap that would give more lines than allowed fails once and leaves the earlier wrap,
// and the layout it was made for, in force: no query may see half a wrap.
TEST(FailedWrap, KeepsTheEarlierWrap) {
    const std::string text = "aaaa bbbb cccc dddd\r\neeee ffff\r\n";
    for (const unsigned threads : {1u, 4u}) {
        TextStore store = makeStore(text, 100, unitAdvances(), threads);
        store.setLineLimit(4);
        ASSERT_EQ(store.lineCount(), 2);
        const std::vector<std::string> before = displayLines(store);
        store.setLayout(unitAdvances(), 4); // one word a line: 6 lines
        EXPECT_THROW(store.wrap(), std::length_error);
        EXPECT_FALSE(store.needsWrap());
        EXPECT_EQ(store.lineCount(), 2);
        EXPECT_EQ(displayLines(store), before);
        EXPECT_EQ(store.wrapWidthUnits(), 100u);
        store.setLayout(unitAdvances(), 10);
        store.wrap();
        EXPECT_EQ(store.lineCount(), 3); // two words a line
    }
}

TEST(FailedWrap, FirstWrapOfANewTextLeavesItEmpty) {
    TextStore store = makeStore("one\r\ntwo\r\n", 100);
    store.setLineLimit(1);
    store.setText(TextBuffer::fromBytes("a\nb\nc\n", 6));
    EXPECT_THROW(store.wrap(), std::length_error);
    EXPECT_EQ(store.lineCount(), 0);
    EXPECT_TRUE(store.lineText(0).empty());
}

} // namespace
} // namespace kvaros::document::test
