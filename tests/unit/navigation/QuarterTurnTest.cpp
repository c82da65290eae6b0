#include <QuarterTurn.h>

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace kvaros::navigation {
namespace {

// A 4 x 3 upright page: its top left pixel, its top right one, and a box of two pixels along
// the first line, at each angle. Turned left, the first line runs up the left edge.
TEST(QuarterTurn, ThePagesCornersAndBoxesLandAsThePageTurns) {
    const struct {
        std::int32_t angle;
        TurnPoint topLeft;
        TurnPoint topRight;
        TurnBox firstTwo; // pixels (0, 0) and (1, 0)
    } cases[] = {
        {0, {0, 0}, {3, 0}, {0, 0, 2, 1}},
        {90, {0, 3}, {0, 0}, {0, 2, 1, 4}},
        {180, {3, 2}, {0, 2}, {2, 2, 4, 3}},
        {270, {2, 0}, {2, 3}, {2, 0, 3, 2}},
    };
    for (const auto& c : cases) {
        const Turn turn{c.angle, 4, 3};
        EXPECT_EQ(turn.pixel(0, 0), c.topLeft) << c.angle;
        EXPECT_EQ(turn.pixel(3, 0), c.topRight) << c.angle;
        EXPECT_EQ(turn.box(0, 0, 2, 1), c.firstTwo) << c.angle;
    }
}

// Every pixel lands on a pixel of the page shown, no two on one, and comes back upright.
TEST(QuarterTurn, PixelsMapOneToOneAndBack) {
    for (const std::int32_t angle : {0, 90, 180, 270}) {
        const Turn turn{angle, 5, 3};
        std::set<std::pair<int, int>> seen;
        for (int v = 0; v < 3; ++v) {
            for (int u = 0; u < 5; ++u) {
                const TurnPoint p = turn.pixel(u, v);
                EXPECT_TRUE(p.x >= 0 && p.x < turn.shownWidth() && p.y >= 0 &&
                            p.y < turn.shownHeight())
                    << angle << ": " << u << ", " << v;
                seen.insert({p.x, p.y});
                EXPECT_EQ(turn.uprightPixel(p.x, p.y), (TurnPoint{u, v})) << angle;
                EXPECT_EQ(turn.box(u, v, u + 1, v + 1), (TurnBox{p.x, p.y, p.x + 1, p.y + 1}))
                    << angle;
            }
        }
        EXPECT_EQ(seen.size(), 15u) << angle;
    }
    EXPECT_EQ(turnOfShown(90, 3, 5).width, 5);
    EXPECT_EQ(turnOfShown(180, 3, 5).width, 3);
}

} // namespace
} // namespace kvaros::navigation
