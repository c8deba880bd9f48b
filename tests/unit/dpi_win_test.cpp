// The panel moved to a monitor of another scaling: WM_DPICHANGED hands the new
// dpi to the monitor thread and takes the system's rectangle at once, and the
// next frame is drawn, and sizes the window, at the new scale.
#include <windows.h>

#include <objidl.h>  // PROPID, left out by WIN32_LEAN_AND_MEAN
#include <gdiplus.h>

#include <gtest/gtest.h>

#include "gdiplus_session_win.h"

#include <vector>

#include "app/program_win.h"
#include "state/app_state.h"
#include "ui/windows_ui_win.h"

namespace morvane {
namespace {

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        DispatchMessageA(&message);
    }
}

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

TEST(PanelDpi, MoveToAnotherScalingTakesTheRectangleAndTheNextFrameItsScale) {
    AppState app;  // config_path empty: closing the window writes nothing
    app.settings.x = 40;
    app.settings.y = 60;
    app.window_width = PanelWidth(1.0f);
    app.window_height = PanelHeight(2, 1.0f);
    HWND window = CreateHudWindow(GetModuleHandleA(nullptr), app);
    ASSERT_NE(window, nullptr);
    std::vector<TargetStatus> rows(2);
    for (TargetStatus& row : rows) {
        row.label = u"Gateway";
        row.warn_ms = 100;
        row.last_ms = 12;
        row.samples = {10, 12};
    }

    struct Step {
        int32_t dpi;
        RECT suggested;  // what the system proposes for the new monitor
        LONG width, height;  // of the next frame
    } steps[] = {
        {144, {200, 150, 680, 300}, 480, 150},
        {120, {210, 160, 610, 285}, 400, 125},
        {96, {220, 170, 540, 270}, 320, 100},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.dpi);
        // A proposal one pixel off the panel's own size: the window takes it as it
        // is, and the frame then brings the size to the layout's.
        RECT suggested = s.suggested;
        suggested.right += 1;
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(s.dpi, s.dpi), reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(app.dpi.load(), s.dpi);
        RECT now = WindowRect(window);
        EXPECT_EQ(now.left, suggested.left);
        EXPECT_EQ(now.top, suggested.top);
        EXPECT_EQ(now.right, suggested.right);
        EXPECT_EQ(now.bottom, suggested.bottom);

        RenderHud(window, app.dpi.load(), rows, false, Language::kZh);  // what the monitor thread draws next
        now = WindowRect(window);
        EXPECT_EQ(now.left, suggested.left);
        EXPECT_EQ(now.top, suggested.top);
        EXPECT_EQ(now.right - now.left, s.width);
        EXPECT_EQ(now.bottom - now.top, s.height);
    }
    DestroyWindow(window);
    PumpMessages();
}

}  // namespace
}  // namespace morvane
