/*
 * Checks how a store built by makeStore splits text into display lines. Two tables give the exact
 * lines expected for small texts, first with one-unit advances and then with chosen ones. The
 * larger tests have no expected lines to compare with: expectGreedyWrap measures each display line
 * of generated text again from the advance table and checks that it fits and could not have been
 * longer. The last test compares line starts between stores built with different thread counts, so
 * it shows that they agree and leaves the wrap's correctness to the tests before it.
 */
#include "StoreHelpers.h"

#include <gtest/gtest.h>

#include <random>

namespace kvaros::document {
namespace {

using test::displayLines;
using test::makeStore;
using test::unitAdvances;
using Lines = std::vector<std::string>;

struct WrapCase {
    const char* name;
    std::string text;
    std::uint64_t width; // in characters of one unit
    Lines lines;
};

TEST(Wrap, BreaksGreedilyAfterSpaces) {
    // Spaces after a word stay on its line even past the width. In "abc def ghi" at 7, "abc def"
    // fills the line, the next space hangs as an eighth character, and "ghi" starts a new line. At
    // 6, "abc def" would need 7, so each word stands alone. Line ends are not part of the expected
    // lines, and one at the end of the text leaves a last empty line.
    const std::vector<WrapCase> cases = {
        {"fits", "abc def", 7, {"abc def"}},
        {"after last space that fits", "abc def ghi", 7, {"abc def ", "ghi"}},
        {"one word a line", "abc def ghi", 6, {"abc ", "def ", "ghi"}},
        {"space run stays on the line", "ab   cd", 3, {"ab   ", "cd"}},
        {"trailing spaces hang", "abc      ", 3, {"abc      "}},
        {"hanging run before a break", "abc      de", 3, {"abc      ", "de"}},
        {"long word broken inside", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"word too long after a space", "ab cdefghij", 4, {"ab ", "cdef", "ghij"}},
        {"indent before a long word", "   abcdef", 4, {"   ", "abcd", "ef"}},
        {"width zero: a character a line", "abc", 0, {"a", "b", "c"}},
        {"width zero keeps spaces hanging", "a  b", 0, {"a  ", "b"}},
        {"tabs are characters", "\t\t\t\t\t", 2, {"\t\t", "\t\t", "\t"}},
        {"only spaces", "       ", 2, {"       "}},
        {"empty source lines", "a\n\nb", 0, {"a", "", "b"}},
        {"each source line wraps alone", "abcd\r\nef gh\rij", 3, {"abc", "d", "ef ", "gh", "ij"}},
        {"line end after a hanging space", "abc \r\n", 3, {"abc ", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayLines(makeStore(c.text, c.width)), c.lines) << c.name;
    }
}

TEST(Wrap, UsesTheAdvanceOfEachByte) {
    AdvanceTable table = unitAdvances();
    table.units['W'] = 10; // wider than the line
    table.units['z'] = 0;
    // At width 4, "a " already takes 1 + 3 = 4 units, so "b" would make 5 and goes to the next
    // line. Were spaces one unit wide, "a b" would fit in 3.
    table.units[' '] = 3;
    const std::vector<WrapCase> cases = {
        {"a wide char alone", "aWb", 4, {"a", "W", "b"}},
        {"spaces after a wide char hang", "W  ab", 4, {"W  ", "ab"}},
        {"zero advances always fit",
         std::string(1000, 'z') + "ab",
         2,
         {std::string(1000, 'z') + "ab"}},
        {"wide spaces count inside a line", "a b c", 4, {"a ", "b ", "c"}},
        {"zero width: zero advances still fit", "zzaz", 0, {"zz", "a", "z"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayLines(makeStore(c.text, c.width, table)), c.lines) << c.name;
    }
}

// A table like a proportional font: narrow and wide letters, a wide tab, some zero widths.
AdvanceTable variedAdvances() {
    AdvanceTable table;
    for (std::size_t b = 0; b < 256; ++b) {
        // Advances run from 0 to 640 in steps of 64. 37 is not a multiple of 11, so exactly the
        // bytes divisible by 11 get zero, such as 'B' (66) and 'n' (110).
        table.units[b] = static_cast<std::uint32_t>((b * 37) % 11) * 64;
    }
    // Set after the loop, which would otherwise overwrite both values.
    table.units[' '] = 4 * 64;
    table.units['\t'] = 32 * 64;
    return table;
}

std::string randomText(std::size_t size, std::uint32_t seed) {
    std::mt19937 engine(seed);
    auto rng = [&engine] { return static_cast<std::uint32_t>(engine()); };
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
        // Of 100 draws, 3 give a line end, 17 a run of spaces, 2 a run of tabs, 1 a long word and
        // the other 77 a short run of mixed bytes. A run of tabs or a long word may come out
        // empty; the loop goes by size, so it just draws again.
        const std::uint32_t r = rng() % 100;
        if (r < 3) {
            text += (r == 0 ? "\r\n" : r == 1 ? "\n" : "\r");
        } else if (r < 20) {
            text.append(1 + rng() % 3, ' ');
        } else if (r < 22) {
            text.append(rng() % 40, '\t');
        } else if (r < 23) {
            text.append(rng() % 300, static_cast<char>('A' + rng() % 26)); // a long word
        } else {
            for (std::uint32_t n = 1 + rng() % 12; n > 0; --n) {
                // The range is 0x20 to 0xFF, so tabs and line ends come only from the branches
                // above.
                text += static_cast<char>(0x20 + rng() % 224); // Latin, Cyrillic, signs
            }
        }
    }
    // The last piece may run past size, so the text is cut to it, even between "\r" and "\n".
    text.resize(size);
    return text;
}

std::uint64_t widthOf(const AdvanceTable& table, std::string_view s) {
    std::uint64_t w = 0;
    for (const char c : s) {
        // Without the cast, a byte above 0x7F would give a negative index where char is signed.
        w += table.units[static_cast<unsigned char>(c)];
    }
    return w;
}

std::string_view withoutTrailingSpaces(std::string_view s) {
    // Only spaces hang past the width, so tabs are kept and still count. A line of nothing but
    // spaces becomes empty.
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

// Whether text[start, next) and the word at next are wider than width; stops at the first
// character past it, so that a huge word costs no more than a line.
bool nextWordOverflows(const AdvanceTable& table, std::string_view text, std::size_t start,
                       std::size_t next, std::uint64_t width) {
    // The line's trailing spaces count here, since they would stand before the next word if it
    // were on the same line. For "abc " and "def" at width 6, 4 + 3 = 7 overflows, so the break is
    // right.
    std::uint64_t w = widthOf(table, text.substr(start, next - start));
    for (std::size_t k = next; w <= width && k < text.size(); ++k) {
        if (text[k] == ' ' || text[k] == '\r' || text[k] == '\n') {
            break;
        }
        w += table.units[static_cast<unsigned char>(text[k])];
    }
    return w > width;
}

// Checks the wrap against what it must be: lines tile each source line, each fits unless it
// is one character, and none could have taken more (its next word, or its next character
// when it has no space to break at).
void expectGreedyWrap(const TextStore& store) {
    const AdvanceTable& table = store.advances();
    const std::uint64_t width = store.wrapWidthUnits();
    const std::string_view text(store.text().data(), store.text().size());
    // A failed ASSERT leaves only this function, so the calling test goes on with its next width
    // or thread count.
    ASSERT_EQ(store.lineStart(0), 0u);
    for (std::int64_t i = 0; i < store.displayLineCount(); ++i) {
        const std::uint64_t start = store.lineStart(i);
        const std::uint64_t end = store.lineContentEnd(i);
        // For the last line, i + 1 equals displayLineCount(), so the store has to answer for that
        // index too.
        const std::uint64_t next = store.lineStart(i + 1);
        ASSERT_LE(end, next);
        const std::string_view line = text.substr(start, end - start);
        const std::string_view content = withoutTrailingSpaces(line);
        EXPECT_TRUE(widthOf(table, content) <= width || content.size() == 1) << "line " << i;
        if (end < next) { // a line end: the source line ends here
            EXPECT_TRUE(text.substr(end, next - end) == "\r\n" ||
                        text.substr(end, next - end) == "\n" ||
                        text.substr(end, next - end) == "\r")
                << "line " << i;
            continue;
        }
        if (next == text.size()) {
            continue;
        }
        // A wrapped line with text after it must hold something, or the wrap would not move
        // forward.
        ASSERT_FALSE(line.empty());
        const bool softBreak = content.size() < line.size();
        if (softBreak) {
            EXPECT_TRUE(nextWordOverflows(table, text, start, next, width)) << "line " << i;
        } else {
            // A line broken inside a word must have no space in it, or the break belonged after
            // that space. Adding the first byte of the next line must then pass the width: "abcd"
            // before "efgh" at 4 gives 5.
            EXPECT_EQ(content.find(' '), std::string_view::npos) << "line " << i;
            EXPECT_GT(widthOf(table, text.substr(start, next - start + 1)), width) << "line " << i;
        }
    }
}

TEST(Wrap, EveryLineFitsAndIsAsLongAsItCanBe) {
    const std::string text = randomText(200'000, 7);
    for (const std::uint64_t width : {0u, 1u, 64u, 500u, 3000u, 20000u, 200000u}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        expectGreedyWrap(makeStore(text, width, variedAdvances()));
    }
}

TEST(Wrap, HugeLinesWithoutSpacesAndRunsOfTabs) {
    std::string text(3u << 20, 'x'); // a line of 3 MiB: wrapped in parallel mode
    text += "\n";
    text.append(100'000, '\t');
    text += "\r\nend";
    for (const unsigned threads : {1u, 4u}) {
        // An 'x' advances 448 units here, so seven (3136) fit in 3200 and an eighth does not. A
        // tab advances 2048, so each one takes a line of its own.
        const TextStore store = makeStore(text, std::uint64_t{64} * 50, variedAdvances(), threads);
        expectGreedyWrap(store);
        EXPECT_EQ(store.lineText(store.lineCount() - 1), "end");
    }
}

TEST(Wrap, AnyThreadCountGivesTheSameLines) {
    const std::string text = randomText(6u << 20, 11);
    const TextStore one = makeStore(text, std::uint64_t{64} * 300, variedAdvances(), 1);
    const std::int64_t lines = one.displayLineCount();
    ASSERT_GT(lines, 10000);
    for (const unsigned threads : {0u, 3u, 16u, 64u}) {
        const TextStore many = makeStore(text, std::uint64_t{64} * 300, variedAdvances(), threads);
        // The counts must agree first, because the loop below uses the same indexes in both
        // stores.
        ASSERT_EQ(many.displayLineCount(), lines) << threads;
        // Differences are counted and reported once, since one early shift could otherwise fail on
        // thousands of lines.
        std::int64_t differ = 0;
        for (std::int64_t i = 0; i < lines; ++i) {
            differ += one.lineStart(i) != many.lineStart(i) ? 1 : 0;
        }
        EXPECT_EQ(differ, 0) << threads;
    }
}

} // namespace
} // namespace kvaros::document
