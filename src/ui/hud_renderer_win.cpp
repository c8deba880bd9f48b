// Plays the panel frame with GDI+ into a DIB and hands it to the layered
// window. Runs on the monitor thread; keeps only text widths between frames,
// so that labels are not measured anew every cycle.
#include <mutex>

#include "state/app_state.h"
#include "ui/gdiplus_win.h"
#include "ui/hud_frame.h"
#include "ui/windows_ui_win.h"

namespace morvane {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Numbers only, no GDI+ objects: they may outlive the GDI+ session. The lock is
// for the rare caller beside the monitor thread (a test, say).
std::mutex kept_widths_lock;
KeptWidths kept_widths;

}  // namespace

void RenderHud(HWND window, int32_t dpi, const std::vector<TargetStatus>& rows, bool click_through, Language language) {
    const float scale = DpiScale(dpi);
    const int32_t width = PanelWidth(scale);
    const int32_t height = PanelHeight(rows.size(), scale);
    DibSurface surface(width, height);
    if (!surface.Valid()) return;
    {
        GraphicsOwner g(surface.memory);
        std::lock_guard<std::mutex> hold(kept_widths_lock);
        PlayPanelFrame(g.graphics, BuildHudFrame(width, height, rows, click_through, language, scale), &kept_widths);
    }  // GDI+ must be done with the DC before the bitmap is pushed
    // The pushed size is the window's size from now on: a change of scale or of
    // the number of rows resizes the window with the frame that shows it.
    SIZE size{width, height};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(window, surface.screen, nullptr, &size, surface.memory, &source, 0, &blend, ULW_ALPHA);
}

}  // namespace morvane
