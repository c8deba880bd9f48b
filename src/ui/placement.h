// Where the panel goes when the screens change under it: a panel that no
// monitor's work area shows at all comes back to the default place on the
// primary monitor; one that is even partly visible stays where it was put.
#pragma once

#include <cstdint>
#include <vector>

namespace morvane {

// A screen rectangle in pixels; right and bottom lie just outside it.
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct ScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// The default place's offset from the primary work area's corner, at 96 dpi.
inline constexpr int32_t kDefaultOffset = 80;

// True when the two rectangles share at least one pixel.
bool Overlaps(const ScreenRect& a, const ScreenRect& b);

// The top-left corner the panel should have. `work_areas` are the monitors'
// work areas; `primary_origin` is the primary work area's top-left corner;
// `scale` is the screen's scale factor (1.0 at 96 dpi). Without any monitor
// there is nothing to judge by, and the panel stays where it is.
ScreenPoint PlacePanel(const ScreenRect& panel, const std::vector<ScreenRect>& work_areas, ScreenPoint primary_origin,
                       double scale);

}  // namespace morvane
