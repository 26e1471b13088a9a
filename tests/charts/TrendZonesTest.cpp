// The trend's zones without hue: their hatching as numbers, which zone a value is in, and that
// only the screen hatches (the pages keep their picture).
#include "TrendFixture.h"
#include "charts/TrendGeometry.h"

#include <gtest/gtest.h>

namespace {

bool InsideOrOn(const Point& p, const Rect& r) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

} // namespace

TEST(TrendZones, HatchingLiesOnAFixedGridInsideTheZone) {
    // 1000 wide, 300 high, lines 400 apart on x + y = 1600, 2000, 2400 (1200 only touches the
    // top-left corner), each from the bottom edge up to the right.
    const Rect zone{1000, 200, 2000, 500};
    EXPECT_EQ(ZoneHatching(zone, 400, false), (std::vector<Segment>{{{1100, 500}, {1400, 200}},
                                                                    {{1500, 500}, {1800, 200}},
                                                                    {{1900, 500}, {2000, 400}}}));
    // The same zone moved down by 100 keeps the grid: the lines move, not the pattern's phase.
    for (const Segment& s : ZoneHatching({1000, 300, 2000, 600}, 400, false)) {
        EXPECT_EQ((s.a.x + s.a.y) % 400, 0);
        EXPECT_EQ(s.a.x + s.a.y, s.b.x + s.b.y);
    }
}

TEST(TrendZones, CrossedHatchingAddsFallingLines) {
    const Rect zone{0, 0, 800, 800};
    const std::vector<Segment> rising = ZoneHatching(zone, 400, false);
    const std::vector<Segment> both = ZoneHatching(zone, 400, true);
    ASSERT_GT(both.size(), rising.size());
    for (std::size_t i = rising.size(); i < both.size(); ++i) {
        const Segment& s = both[i];
        EXPECT_EQ(s.a.x - s.a.y, s.b.x - s.b.y);
        EXPECT_TRUE(InsideOrOn(s.a, zone) && InsideOrOn(s.b, zone));
    }
    // The diagonal of the square is one of them.
    EXPECT_NE(std::find(both.begin(), both.end(), Segment{{0, 0}, {800, 800}}), both.end());
    EXPECT_TRUE(ZoneHatching({0, 0, 0, 100}, 400, true).empty());
    EXPECT_TRUE(ZoneHatching(zone, 0, true).empty());
}

TEST(TrendZones, ZoneOfAValueAgainstTheBest) {
    const struct {
        double value, best;
        int zone;
    } cases[] = {{4000, 4000, 0}, {3200, 4000, 0}, {3199, 4000, 1}, {2000, 4000, 1},
                 {1999, 4000, 2}, {0, 4000, 2},    {100, 0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(TrendZoneOf(c.value, c.best), c.zone) << c.value << " of " << c.best;
}
