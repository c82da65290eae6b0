#include "StoreHelpers.h"
#include "Wrap.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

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

std::vector<std::uint64_t> lineStarts(const TextStore& store) {
    std::vector<std::uint64_t> starts;
    starts.reserve(static_cast<std::size_t>(store.displayLineCount()));
    for (std::int64_t i = 0; i < store.displayLineCount(); ++i) {
        starts.push_back(store.lineStart(i));
    }
    return starts;
}

// Texts of a few MiB, so that they are wrapped in many chunks: prose with long lines broken at
// the width, runs of empty lines, CR LF and lone CR; and the same with Cyrillic as UTF-8.
std::string manyChunkText(bool utf8) {
    std::mt19937 engine(1251);
    const std::vector<std::string> words =
        utf8 ? std::vector<std::string>{"\xd0\xb4\xd0\xbe\xd0\xbc",
                                        "\xd0\xbf\xd0\xb8\xd1\x81\xd1\x8c\xd0\xbc\xd0\xbe", "word",
                                        "a"}
             : std::vector<std::string>{"word", "longerword", "a", "xy"};
    const std::string ends[] = {"\r\n", "\n", "\r", "\r\n\r\n\r\n"};
    std::string text;
    while (text.size() < (std::size_t{3} << 20)) {
        const std::size_t count = engine() % 60;
        for (std::size_t w = 0; w < count; ++w) {
            text += words[engine() % words.size()];
            text += ' ';
        }
        text += ends[engine() % std::size(ends)];
    }
    return text;
}

// The lines in force are given up while a re-wrap runs, so that the new ones never stand
// beside them: when it fails they come back, every one, however many chunks and threads
// made them and whatever the encoding.
TEST(FailedWrap, PutsBackEveryLineOfAWrapInManyChunks) {
    for (const bool utf8 : {false, true}) {
        const std::string text = manyChunkText(utf8);
        for (const unsigned threads : {1u, 4u, 0u}) {
            SCOPED_TRACE(testing::Message() << "utf8 " << utf8 << ", threads " << threads);
            TextStore store;
            store.setThreadCount(threads);
            store.setText(TextBuffer::fromBytes(text.data(), text.size()),
                          utf8 ? Encoding::Utf8 : Encoding::Windows1251);
            store.setLayout(unitAdvances(), 40);
            store.wrap();
            const std::vector<std::uint64_t> before = lineStarts(store);
            const std::uint64_t generation = store.wrapGeneration();
            store.setLineLimit(store.displayLineCount() + 10);
            store.setLayout(unitAdvances(), 8);
            EXPECT_THROW(store.wrap(), std::length_error);
            EXPECT_EQ(store.wrapWidthUnits(), 40u);
            EXPECT_EQ(store.wrapGeneration(), generation);
            EXPECT_EQ(lineStarts(store), before);
            // And the store wraps on from there.
            store.setLayout(unitAdvances(), 80);
            store.wrap();
            EXPECT_LT(store.displayLineCount(), static_cast<std::int64_t>(before.size()));
        }
    }
}

// A re-wrap writes its lines over the memory of those in force: to more lines and to fewer,
// in many chunks, it gives what a store wrapping the text afresh gives.
TEST(RewrapOverTheLinesInForce, GivesTheLinesOfAFreshWrap) {
    for (const bool utf8 : {false, true}) {
        const std::string text = manyChunkText(utf8);
        const Encoding encoding = utf8 ? Encoding::Utf8 : Encoding::Windows1251;
        for (const unsigned threads : {4u, 0u}) {
            TextStore store;
            store.setThreadCount(threads);
            store.setText(TextBuffer::fromBytes(text.data(), text.size()), encoding);
            for (const std::uint64_t width : {40u, 8u, 200u, 8u, 1u << 30, 40u}) {
                SCOPED_TRACE(testing::Message()
                             << "utf8 " << utf8 << ", threads " << threads << ", width " << width);
                store.setLayout(unitAdvances(), width);
                store.wrap();
                TextStore fresh;
                fresh.setThreadCount(threads);
                fresh.setText(TextBuffer::fromBytes(text.data(), text.size()), encoding);
                fresh.setLayout(unitAdvances(), width);
                fresh.wrap();
                ASSERT_EQ(lineStarts(store), lineStarts(fresh));
            }
        }
    }
}

// Lines that the store's own wrap did not make (taken over for another layout than the one
// they claim) cannot be put back as they were: the store then holds its own wrap of them.
TEST(FailedWrap, LinesNotOfItsOwnWrapAreMadeAfresh) {
    const std::string text = manyChunkText(false);
    TextStore store;
    store.setThreadCount(4);
    store.setText(TextBuffer::fromBytes(text.data(), text.size()));
    store.setLayout(unitAdvances(), 40);
    store.adoptLines(wrapText(text.data(), text.size(), unitAdvances(), 25, 4));
    store.setLineLimit(store.displayLineCount() + 10);
    store.setLayout(unitAdvances(), 8);
    EXPECT_THROW(store.wrap(), std::length_error);
    EXPECT_EQ(lineStarts(store), lineStarts(makeStore(text, 40, unitAdvances(), 4)));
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
