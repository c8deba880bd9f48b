// The panel's placement rule, away from the monitor calls.
#include "ui/placement.h"

#include <algorithm>
#include <cmath>

namespace morvane {

bool Overlaps(const ScreenRect& a, const ScreenRect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

ScreenPoint PlacePanel(const ScreenRect& panel, const std::vector<ScreenRect>& work_areas, ScreenPoint primary_origin,
                       double scale) {
    if (work_areas.empty()) return {panel.left, panel.top};
    for (const ScreenRect& area : work_areas) {
        if (Overlaps(panel, area)) return {panel.left, panel.top};
    }
    if (!(scale > 0.0)) scale = 1.0;
    const auto offset = static_cast<int32_t>(std::lround(kDefaultOffset * scale));
    return {primary_origin.x + offset, primary_origin.y + offset};
}

}  // namespace morvane
