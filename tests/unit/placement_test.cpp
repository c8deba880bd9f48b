// The panel's placement when the screens change: which rectangles count as
// visible, and where a lost panel comes back.
#include "ui/placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvane {
namespace {

// One 1920 x 1080 primary monitor with a 40-pixel taskbar at the bottom, and a
// 1280 x 1024 secondary monitor to its left, at negative coordinates.
const ScreenRect kPrimary{0, 0, 1920, 1040};
const ScreenRect kSecondary{-1280, -200, 0, 824};
const ScreenPoint kPrimaryOrigin{0, 0};

ScreenRect Panel(int32_t x, int32_t y) { return ScreenRect{x, y, x + 320, y + 136}; }

TEST(Placement, APanelNoWorkAreaShowsComesBackToTheDefaultPlace) {
    struct Case {
        const char* name;
        ScreenRect panel;
        std::vector<ScreenRect> areas;
        ScreenPoint expected;
    };
    const std::vector<ScreenRect> one{kPrimary};
    const std::vector<ScreenRect> two{kPrimary, kSecondary};
    const Case cases[] = {
        {"far off up and left", Panel(-5000, -5000), one, {80, 80}},
        {"just past the left edge", Panel(-320, 100), one, {80, 80}},
        {"just past the right edge", Panel(1920, 100), one, {80, 80}},
        {"just above the top", Panel(100, -136), one, {80, 80}},
        {"on the taskbar only", Panel(100, 1040), one, {80, 80}},
        {"below the screen", Panel(100, 5000), one, {80, 80}},
        {"left part visible by 3 pixels", Panel(1917, 100), one, {1917, 100}},
        {"right part visible by 3 pixels", Panel(-317, 100), one, {-317, 100}},
        {"bottom part visible by 2 pixels", Panel(600, -134), one, {600, -134}},
        {"top part visible by 1 pixel", Panel(600, 1039), one, {600, 1039}},
        {"wholly inside", Panel(300, 200), one, {300, 200}},
        {"on the secondary monitor", Panel(-1000, -150), two, {-1000, -150}},
        {"where a removed secondary monitor was", Panel(-1000, -150), one, {80, 80}},
        {"above the secondary monitor", Panel(-1000, -400), two, {80, 80}},
        {"no monitors at all", Panel(-5000, -5000), {}, {-5000, -5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenPoint got = PlacePanel(c.panel, c.areas, kPrimaryOrigin, 1.0);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
    }
}

// The default place is measured from the primary work area's corner, which a
// taskbar on the left or top moves, and grows with the screen's scale.
TEST(Placement, TheDefaultPlaceFollowsThePrimaryWorkAreaAndTheScale) {
    struct Case {
        ScreenPoint origin;
        double scale;
        ScreenPoint expected;
    };
    const Case cases[] = {
        {{0, 0}, 1.0, {80, 80}},
        {{62, 0}, 1.0, {142, 80}},
        {{0, 48}, 1.5, {120, 168}},
        {{0, 0}, 1.25, {100, 100}},
        {{0, 0}, 0.0, {80, 80}},  // no scale known: unscaled
    };
    const ScreenRect area{0, 0, 1920, 1040};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const ScreenPoint got = PlacePanel(Panel(-5000, 300), {area}, c.origin, c.scale);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
    }
}

}  // namespace
}  // namespace morvane
