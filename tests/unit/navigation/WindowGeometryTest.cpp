#include <WindowGeometry.h>

#include <gtest/gtest.h>

#include <ostream>

namespace kvaros::navigation {

void PrintTo(const Box& b, std::ostream* os) {
    *os << b.left << "," << b.top << " " << b.width << "x" << b.height;
}
void PrintTo(const Extent& e, std::ostream* os) {
    *os << e.width << "x" << e.height;
}

namespace {

struct GeometryCase {
    Extent outer;
    std::int32_t angle;
    Box page;
    Box horizontalBar;
    Box verticalBar;
    Extent store;
};

// The outer size is the client area plus 14 x 58; the page leaves 35 x 80 of it; the bars
// lie 5 pixels off the page; the store takes the page, swapped for a quarter turn.
TEST(WindowGeometry, PlacesFollowFromTheClientArea) {
    const GeometryCase cases[] = {
        {{1032, 776}, 0, {0, 0, 997, 696}, {0, 701, 997, 17}, {1002, 0, 16, 696}, {997, 696}},
        {{1032, 776}, 180, {0, 0, 997, 696}, {0, 701, 997, 17}, {1002, 0, 16, 696}, {997, 696}},
        {{1032, 776}, 90, {0, 0, 997, 696}, {0, 701, 997, 17}, {1002, 0, 16, 696}, {696, 997}},
        {{1032, 776}, 270, {0, 0, 997, 696}, {0, 701, 997, 17}, {1002, 0, 16, 696}, {696, 997}},
        {{590, 250}, 0, {0, 0, 555, 170}, {0, 175, 555, 17}, {560, 0, 16, 170}, {555, 170}},
        {{1955, 1160},
         90,
         {0, 0, 1920, 1080},
         {0, 1085, 1920, 17},
         {1925, 0, 16, 1080},
         {1080, 1920}},
    };
    for (const GeometryCase& c : cases) {
        const Extent client = clientForOuter(c.outer);
        const WindowGeometry g = windowGeometry(client, c.angle);
        const auto where = testing::PrintToString(c.outer) + " at " + std::to_string(c.angle);
        EXPECT_EQ(g.outer, c.outer) << where;
        EXPECT_EQ(g.paintArea, c.page) << where;
        EXPECT_EQ(g.horizontalBar, c.horizontalBar) << where;
        EXPECT_EQ(g.verticalBar, c.verticalBar) << where;
        EXPECT_EQ(g.storeOnResize, c.store) << where;
        const Extent pageSize{c.page.width, c.page.height};
        EXPECT_EQ(clientForPaintArea(pageSize), client) << where;
    }
    EXPECT_EQ(clientForOuter(kMinimumOuter), (Extent{576, 192}));
}

struct StoreCase {
    Extent page;
    std::int32_t angle;
    Extent store;
};

TEST(WindowGeometry, TurnsGiveTheStoreThePageLessTenSwappedForAQuarterTurn) {
    const StoreCase cases[] = {
        {{997, 696}, 0, {987, 686}},   {{997, 696}, 180, {987, 686}}, {{997, 696}, 90, {686, 987}},
        {{997, 696}, 270, {686, 987}}, {{555, 170}, 0, {545, 160}},   {{15, 5}, 0, {10, 10}},
        {{5, 30}, 90, {20, 10}},       {{-4, 0}, 0, {10, 10}},
    };
    for (const StoreCase& c : cases) {
        EXPECT_EQ(storeForAngle(c.page, c.angle), c.store)
            << testing::PrintToString(c.page) << " at " << c.angle;
    }
}

struct PanelCase {
    Box bounds;
    std::int32_t angle;
    Extent page;
    Box place;
};

// The bounds are kept from the reading corner: top left upright, bottom left at 90, bottom
// right at 180, top right at 270; a page shorter than the panel leaves its far end outside.
TEST(WindowGeometry, PanelsKeepTheirBoundsFromTheReadingCorner) {
    const Box search{320, 40, 233, 81};
    const Box help{40, 16, 481, 169};
    const Box notice{24, 16, 225, 113};
    const PanelCase cases[] = {
        {search, 0, {997, 696}, {320, 40, 233, 81}},
        {search, 90, {997, 696}, {40, 143, 81, 233}},
        {search, 180, {997, 696}, {444, 575, 233, 81}},
        {search, 270, {997, 696}, {876, 320, 81, 233}},
        {notice, 90, {1920, 1080}, {16, 831, 113, 225}},
        {notice, 270, {1920, 1080}, {1791, 24, 113, 225}},
        // The smallest window's page, shorter than the help panel every way but at 0.
        {help, 0, {555, 170}, {40, 16, 481, 169}},
        {help, 90, {555, 170}, {16, -351, 169, 481}},
        {help, 180, {555, 170}, {34, -15, 481, 169}},
        {help, 270, {555, 170}, {370, 40, 169, 481}},
        {search, 270, {100, 50}, {-21, 320, 81, 233}},
        {search, 90, {100, 50}, {40, -503, 81, 233}},
    };
    for (const PanelCase& c : cases) {
        EXPECT_EQ(panelPlace(c.bounds, c.angle, c.page), c.place)
            << testing::PrintToString(c.bounds) << " at " << c.angle << " on "
            << testing::PrintToString(c.page);
    }
}

} // namespace
} // namespace kvaros::navigation
