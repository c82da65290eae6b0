#include "StoreHelpers.h"

#include <gtest/gtest.h>

#include <random>

namespace kvaros::document::test {
namespace {

// One source line of many megabytes is wrapped in parts on several threads; its breaks must
// be those of one thread exactly, in text whose breaks meet soon and in text where they
// never meet.
TEST(LongLineWrap, PartsOnManyThreadsGiveTheBreaksOfOne) {
    std::mt19937 random(20261218);
    AdvanceTable varied;
    for (auto& units : varied.units) {
        units = static_cast<std::uint32_t>(64 * (3 + random() % 9));
    }
    struct Case {
        const char* name;
        std::string text;
        AdvanceTable advances;
        std::uint64_t width;
    };
    const std::size_t size = std::size_t{24} << 20;
    std::string letters(size, 'x');
    for (char& c : letters) {
        c = static_cast<char>('a' + random() % 26);
    }
    std::string words = letters;
    for (std::size_t i = 0; i < words.size(); i += 3 + random() % 12) {
        words[i] = ' ';
    }
    const Case cases[] = {
        {"letters without a space", letters, varied, std::uint64_t{64} * 1900},
        {"words", words, varied, std::uint64_t{64} * 1000},
        {"one letter repeated, breaks never meet", std::string(size, 'm'), varied, 64 * 1000 + 5},
        {"a line then a long tail", "short line\r\n" + letters + "\r\nend", varied,
         std::uint64_t{64} * 700},
    };
    for (const Case& c : cases) {
        const TextStore one = makeStore(c.text, c.width, c.advances, 1);
        const TextStore many = makeStore(c.text, c.width, c.advances, 8);
        ASSERT_EQ(one.displayLineCount(), many.displayLineCount()) << c.name;
        ASSERT_GT(one.displayLineCount(), 1000) << c.name;
        for (std::int64_t i = 0; i < one.displayLineCount(); ++i) {
            ASSERT_EQ(one.lineStart(i), many.lineStart(i)) << c.name << ", line " << i;
        }
    }
}

} // namespace
} // namespace kvaros::document::test
