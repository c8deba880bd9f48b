// The panel's window procedure: attaches the shared state, owns the tray icon's
// add, retry and remove, lets the user drag the panel, closes on Esc or when an
// installer asks, and runs the tray menu. It never draws (the monitor thread
// pushes every frame) and never waits for the monitor thread.
#include <chrono>

#include "config/config_watch_win.h"
#include "config/window_position.h"
#include "log/result_log.h"
#include "notice/webhook_sender.h"
#include "platform/autostart.h"
#include "platform/autostart_win.h"
#include "platform/file_io.h"
#include "platform/shell_open_win.h"
#include "platform/wall_clock.h"
#include "report/day_report.h"
#include "route/route_checks.h"
#include "state/settings_in_force.h"
#include "ui/placement_win.h"
#include "ui/windows_ui_win.h"

namespace morvane {

namespace {

// A pause chosen from the tray lasts an hour.
constexpr int64_t kAlertPauseMs = 3'600'000;

int64_t UnixNowMs() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

AppState* StateOf(HWND window) { return reinterpret_cast<AppState*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// Each of the program's own saves of config.ini goes through the watch, so
// that it is not taken for an edit, nor an edit it met for its own.
bool OwnSave(HWND window, const std::function<bool()>& save) {
    if (auto* watch = static_cast<ConfigWatch*>(GetPropA(window, kConfigWatchProperty))) return watch->OwnSave(save);
    return save();
}

void SavePosition(HWND window, AppState& state) {
    RECT rect;
    if (!state.config_path.empty() && GetWindowRect(window, &rect)) {
        OwnSave(window, [&] {
            SaveWindowPosition(state.config_path, static_cast<int32_t>(rect.left), static_cast<int32_t>(rect.top));
            return true;
        });
    }
}

void ToggleClickThrough(HWND window, AppState& state) {
    const bool old = state.click_through.exchange(!state.click_through.load());
    LONG style = GetWindowLongA(window, GWL_EXSTYLE);
    // WS_EX_TRANSPARENT lets every mouse event fall through to what lies below.
    style = old ? (style & ~static_cast<LONG>(WS_EX_TRANSPARENT)) : (style | static_cast<LONG>(WS_EX_TRANSPARENT));
    SetWindowLongA(window, GWL_EXSTYLE, style);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void ShowTrayMenu(HWND window, AppState& state) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    TrayMenuState shown;
    shown.click_through = state.click_through.load();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        shown.alerts = state.settings.alert.enabled;
        shown.has_webhooks = !state.settings.webhooks.empty();
    }
    const int64_t now_ms = UnixNowMs();
    shown.paused = now_ms < state.pause_until_ms.load();
    // What the registry says now: another copy may have taken the value since.
    const std::string exe_path = GetExeFileName();
    shown.starts_with_windows = StartsWithWindows(exe_path);
    // The language in force now: a reload since the last opening shows here.
    const Language language = state.language.load();
    for (const TrayMenuItem& item : BuildTrayMenu(shown, language)) {
        if (item.command == MenuCommand::kSeparator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        AppendMenuW(menu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED), static_cast<UINT_PTR>(item.command),
                    reinterpret_cast<const wchar_t*>(item.text.c_str()));
    }

    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    // The menu only closes on an outside click when its owner is in the foreground.
    SetForegroundWindow(window);
    const UINT command = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON,
                                                          cursor.x, cursor.y, 0, window, nullptr));
    PostMessageW(window, WM_NULL, 0, 0);
    DestroyMenu(menu);

    switch (command) {
        case IDM_CLICK_THROUGH:
            ToggleClickThrough(window, state);
            break;
        case IDM_RELOAD_CONFIG:
            state.reload_requested.exchange(true);
            break;
        case IDM_EDIT_CONFIG:
            OpenInEditor(state.config_path);
            break;
        case IDM_ALERTS:
            OwnSave(window, [&] { return SwitchAlerts(state, !shown.alerts); });
            break;
        case IDM_START_WITH_WINDOWS:
            if (ChooseAutostart(shown.starts_with_windows, exe_path) == AutostartStep::kRefuseTooLong) {
                // Nothing written: a value the system never starts would be a check mark that lies.
                AlertNotice notice;
                notice.title = Text(language, TextId::kAutostartTitle);
                notice.text = Text(language, TextId::kAutostartTooLong);
                ShowTrayNotice(window, state, notice);
            } else {
                SetStartWithWindows(!shown.starts_with_windows, exe_path);
            }
            break;
        case IDM_SEND_TEST_MESSAGE:
            // Sent on the sender's own thread; its one notice tells how each channel answered.
            if (auto* sender = static_cast<WebhookSender*>(GetPropA(window, kWebhookSenderProperty))) {
                sender->SendTest(UtcOffsetMinutes(now_ms));
            }
            break;
        case IDM_PAUSE_ALERTS:
            // Chosen while a pause runs, it ends the pause; the monitor tells
            // what was kept at its next round.
            state.pause_until_ms.store(shown.paused ? 0 : UnixNowMs() + kAlertPauseMs);
            break;
        case IDM_ROUTE_CHECK:
            // Traced on threads of their own; the page opens when it is written.
            if (auto* checks = static_cast<RouteChecks*>(GetPropA(window, kRouteChecksProperty))) checks->StartTrayCheck();
            break;
        case IDM_DAY_REPORT:
            // Written and opened on the job's own thread; a second choice while
            // one is being made does nothing.
            if (auto* job = static_cast<ReportJob*>(GetPropA(window, kReportJobProperty))) job->Start();
            break;
        case IDM_EXIT:
            DestroyWindow(window);
            break;
        default:
            break;
    }
}

// After a refused add: try again on the timer until the shell takes the icon.
void RetryTrayLater(HWND window) { SetTimer(window, kTrayRetryTimer, kTrayRetryIntervalMs, nullptr); }

void StopTrayRetry(HWND window) { KillTimer(window, kTrayRetryTimer); }

void RetryTray(HWND window, AppState& state) {
    if (AddTrayIcon(window, state)) StopTrayRetry(window);
}

}  // namespace

LRESULT CALLBACK HudWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The shell broadcasts this after it (re)starts; its icons are then gone.
    static const UINT taskbar_created = RegisterWindowMessageA("TaskbarCreated");
    AppState* state = StateOf(window);

    switch (message) {
        case WM_CREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
            state = static_cast<AppState*>(create->lpCreateParams);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
            AllowTaskbarCreated(window, taskbar_created);
            if (state != nullptr && !AddTrayIcon(window, *state)) RetryTrayLater(window);
            return 0;
        }
        case WM_DESTROY:
            RemovePropA(window, kLogWindowProperty);
            RemovePropA(window, kReportJobProperty);
            RemovePropA(window, kRouteChecksProperty);
            RemovePropA(window, kWebhookSenderProperty);
            // From here on a second copy must wait for this one, not give way to it.
            RemovePropA(window, kInstanceProperty);
            StopTrayRetry(window);
            if (state != nullptr) {
                SavePosition(window, *state);
                RemoveTrayIcon(window, *state);
            }
            RemovePropA(window, kConfigWatchProperty);  // after the last save
            PostQuitMessage(0);
            return 0;
        case WM_ENDSESSION:
            if (wparam == FALSE) return 0;
            // An installer or updater (through the Restart Manager) asks this
            // program alone to close: the orderly exit, as Esc or the exit command.
            if ((static_cast<DWORD>(lparam) & ENDSESSION_CLOSEAPP) != 0) {
                DestroyWindow(window);
                return 0;
            }
            // The session is ending: the process may be ended without ever
            // seeing WM_DESTROY, so keep what an orderly exit would keep.
            if (state != nullptr) {
                SavePosition(window, *state);
                if (auto* log = static_cast<ResultLog*>(GetPropA(window, kLogWindowProperty))) log->CloseAll();
            }
            return 0;
        case WM_DISPLAYCHANGE:
            // A monitor went away or the resolution changed: the panel may now be nowhere.
            KeepPanelOnScreen(window);
            return 0;
        case WM_SETTINGCHANGE:
            if (wparam == SPI_SETWORKAREA) KeepPanelOnScreen(window);
            return DefWindowProcA(window, message, wparam, lparam);
        case WM_DPICHANGED:
            if (state != nullptr) TakeDpiChange(window, *state, wparam, lparam);
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lparam) == HTCLIENT) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            return 1;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) DestroyWindow(window);
            return 0;
        case WM_LBUTTONDOWN:
            if (state != nullptr && !state->click_through.load()) {
                ReleaseCapture();
                // A press on a "caption" hands the drag to the system's move loop.
                SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
            }
            return 0;
        case WM_POWERBROADCAST:
            // Going to sleep or woken: the network will be gone for a while
            // and take a few seconds to come back, which is no outage.
            if ((wparam == PBT_APMSUSPEND || wparam == PBT_APMRESUMESUSPEND || wparam == PBT_APMRESUMEAUTOMATIC) &&
                state != nullptr) {
                state->power_hold_requested.store(true);
            }
            return TRUE;
        case WM_TIMER:
            if (wparam == kTrayRetryTimer && state != nullptr) RetryTray(window, *state);
            return 0;
        case WM_APP_TRAY:
            if ((lparam == WM_LBUTTONDBLCLK || lparam == WM_RBUTTONUP) && state != nullptr) ShowTrayMenu(window, *state);
            return 0;
        default:
            if (message == taskbar_created && taskbar_created != 0 && state != nullptr) {
                if (ReaddTrayIcon(window, *state))
                    StopTrayRetry(window);
                else
                    RetryTrayLater(window);
                return 0;
            }
            return DefWindowProcA(window, message, wparam, lparam);
    }
}

}  // namespace morvane
