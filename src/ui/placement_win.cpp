// Enumerates the monitors' work areas for the placement rule and moves the
// panel when the rule says so.
#include "ui/placement_win.h"

#include <vector>

#include "state/app_state.h"
#include "ui/placement.h"
#include "ui/windows_ui_win.h"

namespace morvane {
namespace {

ScreenRect ToScreenRect(const RECT& r) {
    return ScreenRect{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
                      static_cast<int32_t>(r.bottom)};
}

BOOL CALLBACK CollectWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<ScreenRect>*>(data)->push_back(ToScreenRect(info.rcWork));
    return TRUE;
}

}  // namespace

bool KeepPanelOnScreen(HWND window) {
    RECT rect;
    if (!GetWindowRect(window, &rect)) return false;
    std::vector<ScreenRect> areas;
    EnumDisplayMonitors(nullptr, nullptr, CollectWorkArea, reinterpret_cast<LPARAM>(&areas));
    ScreenPoint origin{};
    MONITORINFO primary{};
    primary.cbSize = sizeof primary;
    // The primary monitor is the one that holds the screen's origin.
    if (GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary))
        origin = ScreenPoint{static_cast<int32_t>(primary.rcWork.left), static_cast<int32_t>(primary.rcWork.top)};

    // The default place is measured in the primary monitor's own pixels.
    const double scale = DpiScale(DpiAtPoint(origin.x, origin.y));
    const ScreenPoint place = PlacePanel(ToScreenRect(rect), areas, origin, scale);
    if (place.x == rect.left && place.y == rect.top) return false;
    return SetWindowPos(window, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

}  // namespace morvane
