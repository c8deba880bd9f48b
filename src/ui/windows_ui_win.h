// The Win32 side of the presentation: the panel renderer, the tray icon and the
// window procedure. Only *_win.cpp files include this header.
#pragma once

#include <windows.h>

#include <vector>

#include "state/app_state.h"
#include "state/history.h"

namespace morvane {

inline constexpr UINT WM_APP_TRAY = WM_APP + 10;
inline constexpr UINT IDM_CLICK_THROUGH = 1001;
inline constexpr UINT IDM_RELOAD_CONFIG = 1002;
inline constexpr UINT IDM_EXIT = 1003;
inline constexpr UINT IDM_DAY_REPORT = 1004;
// Window property that carries the ResultLog, flushed when the session ends.
inline constexpr char kLogWindowProperty[] = "MorvaneResultLog";
// Window property that carries the ReportJob of the tray's day chart command.
inline constexpr char kReportJobProperty[] = "MorvaneReportJob";
// Window property that carries the key of the configuration this panel runs with,
// so that a second copy started with the same config.ini finds this panel.
inline constexpr char kInstanceProperty[] = "MorvaneInstance";

// Draws one frame into an off-screen 32-bit bitmap and pushes it to the
// layered window with per-pixel alpha.
void RenderHud(HWND window, int32_t width, int32_t height, const std::vector<TargetStatus>& rows, bool click_through);

HICON MakeStatusIcon(bool any_lost, bool any_slow);  // caller owns the icon
void AddTrayIcon(HWND window, AppState& state);
void UpdateTray(HWND window, AppState* state, const std::vector<TargetStatus>& rows);
void RemoveTrayIcon(HWND window, AppState& state);
// After the shell restarts it has forgotten every icon: register ours again.
void ReaddTrayIcon(HWND window, AppState& state);

LRESULT CALLBACK HudWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace morvane
