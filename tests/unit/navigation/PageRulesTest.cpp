/*
 * Worked values pin down two functions: the lines in a page step, from an extent and a line step,
 * and the bar position, which is the top line itself or the line count less the top line.
 */
#include <PageRules.h>

#include <gtest/gtest.h>

namespace kvaros::navigation {
namespace {

struct LinesCase {
    std::int32_t extent;
    std::int32_t step;
    std::int32_t lines;
};

TEST(PageRules, LinesPerPageRoundsHalvesToEven) {
    // The rounded quotient less one: 81 / 18 = 4.5 goes to 4 and gives 3, 99 / 18 = 5.5 goes to 6
    // and gives 5. 8 / 17 rounds to 0 and gives -1, which is not raised to 0.
    const LinesCase cases[] = {
        {662, 17, 38}, {85, 17, 4},   {81, 18, 3},   {99, 18, 5},   {10, 17, 0},  {473, 22, 21},
        {451, 22, 19}, {490, 17, 28}, {25, 17, 0},   {790, 17, 45}, {170, 20, 7}, {190, 20, 9},
        {696, 17, 40}, {686, 17, 39}, {987, 17, 57}, {8, 17, -1},
    };
    for (const LinesCase& c : cases) {
        EXPECT_EQ(linesPerPage(c.extent, c.step), c.lines) << c.extent << " / " << c.step;
    }
}

TEST(PageRules, BarPositionIsReversedAt180And270) {
    EXPECT_EQ(barPositionOfTopLine(0, 30, 100), 30);
    EXPECT_EQ(barPositionOfTopLine(90, 30, 100), 30);
    EXPECT_EQ(barPositionOfTopLine(180, 30, 100), 70);
    EXPECT_EQ(barPositionOfTopLine(270, 30, 100), 70);
    // A top line beyond the count is not held at 0 here: 120 - 130.
    EXPECT_EQ(barPositionOfTopLine(180, 130, 120), -10);
}

} // namespace
} // namespace kvaros::navigation
