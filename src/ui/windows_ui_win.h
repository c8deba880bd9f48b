// The Win32 side of the presentation: the panel renderer, the tray icon and the
// window procedure. Only *_win.cpp files include this header.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "config/settings.h"
#include "state/app_state.h"
#include "state/history.h"
#include "notice/alert_notice.h"
#include "ui/tray_menu.h"

namespace morvane {

inline constexpr UINT WM_APP_TRAY = WM_APP + 10;
inline constexpr UINT IDM_CLICK_THROUGH = static_cast<UINT>(MenuCommand::kClickThrough);
inline constexpr UINT IDM_RELOAD_CONFIG = static_cast<UINT>(MenuCommand::kReloadConfig);
inline constexpr UINT IDM_EXIT = static_cast<UINT>(MenuCommand::kExit);
inline constexpr UINT IDM_DAY_REPORT = static_cast<UINT>(MenuCommand::kDayReport);
inline constexpr UINT IDM_EDIT_CONFIG = static_cast<UINT>(MenuCommand::kEditConfig);
inline constexpr UINT IDM_ALERTS = static_cast<UINT>(MenuCommand::kAlerts);
inline constexpr UINT IDM_START_WITH_WINDOWS = static_cast<UINT>(MenuCommand::kStartWithWindows);
inline constexpr UINT IDM_ROUTE_CHECK = static_cast<UINT>(MenuCommand::kRouteCheck);
inline constexpr UINT IDM_SEND_TEST_MESSAGE = static_cast<UINT>(MenuCommand::kSendTestMessage);
inline constexpr UINT IDM_PAUSE_ALERTS = static_cast<UINT>(MenuCommand::kPauseAlerts);
// Window property that carries the ResultLog, flushed when the session ends.
inline constexpr char kLogWindowProperty[] = "MorvaneResultLog";
// Window property that carries the ReportJob of the tray's day chart command.
inline constexpr char kReportJobProperty[] = "MorvaneReportJob";
// Window property that carries the RouteChecks of the tray's route check command.
inline constexpr char kRouteChecksProperty[] = "MorvaneRouteChecks";
// Window property that carries the WebhookSender of the tray's test message command.
inline constexpr char kWebhookSenderProperty[] = "MorvaneWebhookSender";
// Window property that carries the ConfigWatch, told of the program's own saves.
inline constexpr char kConfigWatchProperty[] = "MorvaneConfigWatch";
// Window property that carries the key of the configuration this panel runs with,
// so that a second copy started with the same config.ini finds this panel.
inline constexpr char kInstanceProperty[] = "MorvaneInstance";

// Draws one frame at `dpi` into an off-screen 32-bit bitmap and pushes it to
// the layered window with per-pixel alpha; the window takes the frame's size.
void RenderHud(HWND window, int32_t dpi, const std::vector<TargetStatus>& rows, bool click_through, Language language);

// Declares the process per-monitor DPI-aware at run time, unless it is aware of
// DPI already (an application manifest, say). Before any window is made.
void DeclareDpiAwareness();
// Dots per inch of the monitor nearest to the screen point (x, y).
int32_t DpiAtPoint(int32_t x, int32_t y);
// Dots per inch of the monitor that shows `window`.
int32_t WindowDpi(HWND window);
// WM_DPICHANGED: the panel is on a monitor of another scaling now. Stores the
// new dpi for the monitor thread and takes the suggested rectangle.
void TakeDpiChange(HWND window, AppState& state, WPARAM wparam, LPARAM lparam);

HICON MakeStatusIcon(bool any_lost, bool any_slow);  // caller owns the icon
// Registers the icon unless it is shown already; true when the shell has it.
// Once it is in, the news kept meanwhile is shown (one notice).
bool AddTrayIcon(HWND window, AppState& state);
// Only changes an icon the shell has; a missing one is left to the retry timer.
void UpdateTray(HWND window, AppState* state, const std::vector<TargetStatus>& rows);
void RemoveTrayIcon(HWND window, AppState& state);
// Shows one notice from the tray icon (from the monitor thread), with the
// status icon of its worst change, without touching the icon or its tooltip.
// Without the icon, or refused by the shell, it is kept (the newest few) and
// shown once the icon is back or at a later round's tray update.
void ShowTrayNotice(HWND window, AppState& state, const AlertNotice& notice);
// A round's changes of state, told from the monitor thread: with `sound_on`
// (alert_sound) bad news plays `play_sound` once, at once; the notice is shown
// with whatever news was kept before it. Without the icon, or when the shell
// refuses the notice twice, the news is kept per target and shown as one
// notice when the icon is registered again (or with the next news); a single
// refusal is tried again at the next round's tray update.
void TellTrayNews(HWND window, AppState& state, const std::vector<AlertEvent>& events,
                  const std::vector<Target>& targets, bool sound_on, const std::function<void()>& play_sound);
// The system's exclamation sound, without waiting for it.
void PlayAlertSound();
// After the shell restarts it has forgotten every icon: register ours again.
// True when the shell has it.
bool ReaddTrayIcon(HWND window, AppState& state);
// Lets the shell's "TaskbarCreated" broadcast reach `window` when this process
// runs elevated and the shell does not (Windows 7 and later; a no-op before).
void AllowTaskbarCreated(HWND window, UINT taskbar_created);

// While the shell refuses the icon (at logon it may not be ready yet), the
// panel tries again on this window timer until the icon is in; one call every
// two seconds costs nothing, and a panel without its icon has no menu.
// "TaskbarCreated" adds it at once when the shell announces itself.
inline constexpr UINT_PTR kTrayRetryTimer = 1;
inline constexpr UINT kTrayRetryIntervalMs = 2000;

LRESULT CALLBACK HudWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace morvane
