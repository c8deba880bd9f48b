// The monitor side of the placement rule (ui/placement.h): reads every
// monitor's work area and moves the panel back when none of them shows it.
#pragma once

#include <windows.h>

namespace morvane {

// Moves `window` to the default place when no work area shows any of it.
// `scale` is the screen's scale factor (1.0 at 96 dpi). True when it moved.
bool KeepPanelOnScreen(HWND window, double scale);

}  // namespace morvane
