// The monitor side of the placement rule (ui/placement.h): reads every
// monitor's work area and moves the panel back when none of them shows it.
#pragma once

#include <windows.h>

namespace morvane {

// Moves `window` to the default place, scaled by the primary monitor's dpi,
// when no work area shows any of it. True when it moved.
bool KeepPanelOnScreen(HWND window);

}  // namespace morvane
