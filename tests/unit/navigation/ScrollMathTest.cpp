/*
 * Tables check the arithmetic of scrolling: a scroll code becomes a new top line and a bar
 * position, a key becomes such a code, and wheel deltas become whole notches. At 180 and 270 the
 * bar runs against the text, so applyScroll mirrors the codes and the position, and the key
 * mapping swaps its codes beforehand to cancel that out. The scroll and key cases stand each on
 * their own, while the wheel steps share one accumulator and depend on their order.
 */
#include <ScrollMath.h>

#include <gtest/gtest.h>

#include <array>

namespace kvaros::navigation {
namespace {

struct ScrollCase {
    const char* name;
    std::int32_t angle;
    std::int32_t topLine;
    std::int32_t lineCount;
    std::int32_t pageExtent;
    std::int32_t lineStep;
    std::int32_t code;
    std::int32_t proposal;
    std::int32_t newTopLine;
    std::int32_t barPosition;
};

// extent 357 / step 17 = 21 gives a page step of 20.
constexpr std::int32_t kExtent = 357;

// A step of 0 or -1 is used as it comes, so with an extent of 8 a page forward goes back one line.
// Moves forward stop at the count itself, not at the last line before it.
const ScrollCase kScrollCases[] = {
    {"line forward", 0, 10, 100, kExtent, 17, 1, 11, 11, 11},
    {"line back", 0, 10, 100, kExtent, 17, 0, 9, 9, 9},
    {"line forward stops at the count", 0, 99, 100, kExtent, 17, 1, 100, 100, 100},
    {"line forward at the count stays", 0, 100, 100, kExtent, 17, 1, 100, 100, 100},
    {"line back at 0 stays", 0, 0, 100, kExtent, 17, 0, 0, 0, 0},
    {"page forward near the end", 0, 90, 100, kExtent, 17, 3, 91, 100, 100},
    {"page back near the start", 0, 5, 100, kExtent, 17, 2, 4, 0, 0},
    {"page forward at 90", 90, 10, 100, kExtent, 17, 3, 11, 30, 30},
    {"page forward in reading order at 270", 270, 10, 100, kExtent, 17, 2, 89, 30, 70},
    {"page back in reading order at 180", 180, 10, 100, kExtent, 17, 3, 91, 0, 100},
    {"line forward at 180 from 49 of 50", 180, 49, 50, kExtent, 17, 0, 0, 50, 0},
    {"upper arrow at 180 moves forward", 180, 10, 100, kExtent, 17, 0, 89, 11, 89},
    {"S = 0 page forward stays", 0, 10, 100, 20, 17, 3, 11, 10, 10},
    {"S = 0 page back stays", 0, 10, 100, 20, 17, 2, 9, 10, 10},
    {"S = -1 page forward moves back", 0, 10, 100, 8, 17, 3, 11, 9, 9},
    {"S = -1 page back moves forward", 0, 10, 100, 8, 17, 2, 9, 11, 11},
    {"S = -1 page forward held at 0", 0, 0, 100, 8, 17, 3, 1, 0, 0},
    {"S = -1 page back held at the count", 0, 100, 100, 8, 17, 2, 99, 100, 100},
    {"beyond the count, line back lowers by one", 0, 130, 120, kExtent, 17, 0, 119, 129, 120},
    {"beyond the count, line forward goes to the count", 0, 130, 120, kExtent, 17, 1, 120, 120,
     120},
    {"beyond the count at 180, line back", 180, 130, 120, kExtent, 17, 1, 0, 129, 0},
    {"thumb dragged follows the proposal", 0, 10, 100, kExtent, 17, 5, 40, 40, 40},
    {"thumb released follows the proposal", 0, 10, 100, kExtent, 17, 4, 40, 40, 40},
    {"thumb at 180", 180, 10, 100, kExtent, 17, 5, 40, 60, 40},
    {"thumb at 0 at 180 gives the count", 180, 10, 100, kExtent, 17, 4, 0, 100, 0},
    {"to the start", 0, 50, 100, kExtent, 17, 6, 0, 0, 0},
    {"to the end", 0, 50, 100, kExtent, 17, 7, 100, 100, 100},
    {"to the end at 270", 270, 50, 100, kExtent, 17, 7, 100, 0, 100},
    {"empty store", 0, 0, 0, kExtent, 17, 3, 0, 0, 0},
};

TEST(ScrollMath, CodesAtEveryAngle) {
    for (const ScrollCase& c : kScrollCases) {
        ScrollInput in;
        in.angle = c.angle;
        in.topLine = c.topLine;
        in.lineCount = c.lineCount;
        in.pageExtent = c.pageExtent;
        in.lineStep = c.lineStep;
        in.barMax = c.lineCount;
        in.code = c.code;
        in.scrollPos = c.proposal;
        const std::optional<ScrollResult> result = applyScroll(in);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->topLine, c.newTopLine) << c.name;
        EXPECT_EQ(result->barPosition, c.barPosition) << c.name;
        // Only the line and page codes, 0 to 3, ask for the position to be written; the thumb
        // codes and the jumps to either end do not.
        EXPECT_EQ(result->writesScrollPos, c.code <= 3) << c.name;
    }
}

TEST(ScrollMath, EndOfScrollingDoesNothing) {
    ScrollInput in;
    // Code 8 gives no result at all, which differs from a result that leaves the line unchanged.
    // The other fields hold ordinary values, so the code alone is the cause.
    in.code = 8;
    in.topLine = 5;
    in.lineCount = 10;
    in.barMax = 10;
    EXPECT_FALSE(applyScroll(in).has_value());
}

TEST(ScrollMath, KeysMoveInReadingOrderAtEveryAngle) {
    struct KeyCase {
        std::uint16_t key;
        std::array<std::int32_t, 4> codes; // at 0, 90, 180, 270
    };
    // At 180 and 270 each pair swaps: key 40 gives code 1 upright and 0 at 180, and applyScroll
    // takes code 0 at 180 as a line forward, so the key moves the same way through the text at
    // each angle.
    const KeyCase cases[] = {
        {40, {1, 1, 0, 0}}, {38, {0, 0, 1, 1}}, {34, {3, 3, 2, 2}}, {33, {2, 2, 3, 3}}};
    const std::array<std::int32_t, 4> angles = {0, 90, 180, 270};
    for (const KeyCase& c : cases) {
        for (std::size_t i = 0; i < angles.size(); ++i) {
            EXPECT_EQ(scrollCodeForKey(c.key, angles[i]), c.codes[i])
                << c.key << " at " << angles[i];
        }
    }
    // These keys must give an empty result, not code 0, which is a real scroll code.
    for (const std::uint16_t ignored : std::array<std::uint16_t, 6>{37, 39, 36, 35, 13, 0}) {
        for (const std::int32_t angle : angles) {
            EXPECT_FALSE(scrollCodeForKey(ignored, angle).has_value()) << ignored;
        }
    }
}

TEST(WheelAccumulator, NotchesAndCarriedRemainder) {
    struct Step {
        std::int32_t delta;
        std::int32_t notches;
        std::int32_t remainder;
    };
    // A notch is 120, and what is left over keeps its sign. After 60 is carried, -120 leaves -60
    // and no notch; then -100 makes -160, which is one notch back with -40 carried on.
    const std::vector<Step> steps = {
        {-120, -1, 0}, {-240, -2, 0}, {60, 0, 60}, {60, 1, 0},     {40, 0, 40},
        {40, 0, 80},   {40, 1, 0},    {60, 0, 60}, {-120, 0, -60}, {-100, -1, -40},
    };
    WheelAccumulator wheel;
    for (const Step& s : steps) {
        EXPECT_EQ(wheel.add(s.delta), s.notches) << s.delta;
        EXPECT_EQ(wheel.remainder(), s.remainder) << s.delta;
    }
}

} // namespace
} // namespace kvaros::navigation
