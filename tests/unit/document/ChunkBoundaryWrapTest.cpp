#include "StoreHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace kvaros::document::test {
namespace {

// The parallel wrap cuts the text into equal parts and starts each part at its first line
// start. A text of 4 MiB cut into any power-of-two number of parts up to 1024 puts every cut
// on a multiple of 4 KiB; each such place here holds one of the awkward line-end shapes, so
// that some cut falls right after a line end, inside a CR LF, on a lone CR, and so on.
TEST(ChunkBoundaryWrap, CutsAtLineEndsGiveTheLinesOfOneThread) {
    constexpr std::size_t kSize = std::size_t{4} << 20;
    constexpr std::size_t kStep = 4096;
    std::string text(kSize, 'a');
    for (std::size_t i = 0; i < kSize; ++i) {
        const std::size_t column = i % 64;
        text[i] = column == 62 ? '\r' : column == 63 ? '\n' : column % 7 == 6 ? ' ' : 'a';
    }
    // Each shape is written at a cut b: the bytes text[b - 3 .. b + 2].
    const char* const shapes[] = {
        "abc"
        "def", // no line end near the cut
        "ab\n"
        "cde", // LF just before the cut: a line starts on it
        "a\r\n"
        "bcd", // CR LF just before the cut
        "ab\r"
        "\ncd", // the cut inside a CR LF
        "ab\r"
        "cde", // a lone CR just before the cut
        "abc"
        "\rde", // a lone CR on the cut
        "abc"
        "\nde", // an LF on the cut
        "ab\n"
        "\ncd", // an empty line starting on the cut
        "a\r\r"
        "\nbc", // a lone CR, then a CR LF across the cut
    };
    constexpr std::size_t kShapes = std::size(shapes);
    for (std::size_t b = kStep, k = 0; b < kSize; b += kStep, ++k) {
        const std::string_view shape = shapes[k % kShapes];
        ASSERT_EQ(shape.size(), 6u);
        text.replace(b - 3, shape.size(), shape);
    }
    ASSERT_EQ(text.size(), kSize);
    // Wide enough for most lines, narrow enough that some break inside.
    const std::uint64_t width = 60;
    const TextStore one = makeStore(text, width, unitAdvances(), 1);
    ASSERT_GT(one.displayLineCount(), static_cast<std::int64_t>(kSize / 64));
    for (const unsigned threads : {2u, 3u, 4u, 8u, 16u}) {
        const TextStore many = makeStore(text, width, unitAdvances(), threads);
        ASSERT_EQ(many.displayLineCount(), one.displayLineCount()) << threads << " threads";
        for (std::int64_t i = 0; i < one.displayLineCount(); ++i) {
            ASSERT_EQ(many.lineStart(i), one.lineStart(i)) << threads << " threads, line " << i;
        }
    }
}

} // namespace
} // namespace kvaros::document::test
