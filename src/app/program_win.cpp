// The whole run of morvane.exe: brings up Winsock and GDI+, loads the
// configuration, creates the panel and the tray icon, runs the monitor thread
// beside the message loop, and takes everything down again in a fixed order.
#include <winsock2.h>
#include <windows.h>

#include <objidl.h>  // PROPID, left out by WIN32_LEAN_AND_MEAN
#include <gdiplus.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/program_win.h"
#include "app/single_copy_win.h"
#include "config/config_file.h"
#include "config/config_watch_win.h"
#include "log/result_log.h"
#include "metrics/latest_snapshot.h"
#include "metrics/metrics_server_win.h"
#include "monitor/apply_settings.h"
#include "monitor/monitor.h"
#include "platform/path_text.h"
#include "platform/utf.h"
#include "route/route_trace_win.h"
#include "probe/target_probe.h"
#include "report/day_files.h"
#include "report/day_report.h"
#include "route/route_checks.h"
#include "state/app_state.h"
#include "state/settings_in_force.h"
#include "notice/alert_notice.h"
#include "notice/held_notices.h"
#include "notice/http_post_win.h"
#include "notice/metrics_notice.h"
#include "notice/round_notice.h"
#include "notice/route_notice.h"
#include "notice/webhook_sender.h"
#include "platform/version.h"
#include "platform/wall_clock.h"
#include "ui/placement_win.h"
#include "ui/windows_ui_win.h"

namespace morvane {
namespace {

constexpr char kClassName[] = "MorvaneClass";
// How long a new copy waits for an earlier one with the same configuration to
// finish shutting down (its probes in flight, its last rows).
constexpr std::chrono::seconds kShutdownPatience{30};

bool SameWebhooks(const std::vector<Webhook>& a, const std::vector<Webhook>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].url != b[i].url || a[i].secret != b[i].secret) return false;
    }
    return true;
}

// How long one post to a chat channel may take before it counts as a failure.
constexpr int32_t kWebhookTimeoutMs = 10'000;

int64_t UnixNowMs() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

// Paused from the tray or in alert_quiet: the program's one-off news waits
// for the end too.
bool AlertsQuietNow(AppState& app) {
    const int64_t now_ms = UnixNowMs();
    if (now_ms < app.pause_until_ms.load()) return true;
    const WallTime local = LocalWallNow();
    std::lock_guard<std::mutex> lock(app.mutex);
    return InQuietSpan(app.settings.alert, local.hour * 60 + local.minute);
}

// The computer's name, so that a group chat knows which desk speaks.
std::string ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) return {};
    return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(name), size));
}

// The program's own news (a route finding, the metrics port, old logs) in the
// tray and to the chat channels; held while alerts are paused or quiet.
void TellOneOff(HWND window, AppState& app, WebhookSender& sender, HeldNotices& held, const AlertNotice& notice,
                Notice data) {
    if (AlertsQuietNow(app)) {
        HoldNotice(held, HeldNotice{notice, std::move(data)});
        return;
    }
    ShowTrayNotice(window, app, notice);
    if (sender.HasChannels()) sender.Send(std::move(data));
}

// At each round once alerts may speak again: what came during the pause, once.
void TellHeldNotices(HWND window, AppState& app, WebhookSender& sender, HeldNotices& held) {
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        if (held.held.empty()) return;
    }
    if (AlertsQuietNow(app)) return;
    for (HeldNotice& notice : TakeHeldNotices(held)) {
        ShowTrayNotice(window, app, notice.tray);
        if (notice.chat && sender.HasChannels()) sender.Send(std::move(*notice.chat));
    }
}

WebhookSenderHooks SenderHooks(HWND window, AppState& app, HttpPoster& poster, HeldNotices& held) {
    WebhookSenderHooks hooks;
    hooks.post = [&poster](const HttpPostRequest& request) { return poster.Post(request, kWebhookTimeoutMs); };
    hooks.cancel_posts = [&poster] { poster.Cancel(); };
    hooks.unix_now_ms = UnixNowMs;
    hooks.context = [&app, computer = ComputerName()] {
        return MessageContext{std::string(kVersion), computer, app.language.load()};
    };
    hooks.tell = [window, &app, &held](const AlertNotice& notice) {
        if (notice.asked || !AlertsQuietNow(app)) {
            ShowTrayNotice(window, app, notice);
        } else {
            HoldNotice(held, HeldNotice{notice, std::nullopt});
        }
    };
    return hooks;
}

MonitorHooks WindowHooks(HWND window, AppState& app, const ProgramHooks& program, StopSignal& stop,
                         WebhookSender& sender, HeldNotices& held) {
    MonitorHooks hooks = RealClockHooks(&stop);
    hooks.probe = program.probe ? program.probe : ProbeTargetHost;
    hooks.window_alive = [window] { return IsWindow(window) != FALSE; };
    hooks.resize_window = [window](int32_t width, int32_t height) {
        SetWindowPos(window, HWND_TOPMOST, 0, 0, width, height, SWP_NOMOVE | SWP_NOACTIVATE);
    };
    hooks.draw = [window, &app, &sender, &held, channels = std::vector<Webhook>()](
                     const std::vector<TargetStatus>& rows, bool click_through) mutable {
        RenderHud(window, app.dpi.load(), rows, click_through, app.language.load());
        UpdateTray(window, &app, rows);
        TellHeldNotices(window, app, sender, held);
        // A reload's webhook lines reach the sender at the round that applies them.
        std::vector<Webhook> in_force;
        {
            std::lock_guard<std::mutex> lock(app.mutex);
            in_force = app.settings.webhooks;
        }
        if (!SameWebhooks(in_force, channels)) {
            channels = in_force;
            sender.SetChannels(std::move(in_force));
        }
    };
    hooks.send = [&sender](const std::vector<AlertEvent>& events, const std::vector<Target>& targets,
                           const std::vector<TargetStatus>& rows) {
        if (!sender.HasChannels()) return;
        const int64_t now_ms = UnixNowMs();
        sender.Send(BuildRoundNotice(events, targets, rows, now_ms, UtcOffsetMinutes(now_ms)));
    };
    hooks.notify = [window, &app](const std::vector<AlertEvent>& events, const std::vector<Target>& targets) {
        bool sound_on = false;
        {
            std::lock_guard<std::mutex> lock(app.mutex);
            sound_on = app.settings.alert.sound;
        }
        TellTrayNews(window, app, events, targets, sound_on, PlayAlertSound);
    };
    hooks.logs_not_deleted = [window, &app, &sender, &held](const std::string& directory) {
        AlertNotice notice;
        const Language language = app.language.load();
        notice.title = Text(language, TextId::kLogsNotDeletedTitle);
        notice.text = FormatText(language, TextId::kLogsNotDeletedText, {CutWithEllipsis(Utf8ToUtf16(directory), 200)});
        notice.any_slow = true;  // amber: nothing is down, but the disk may fill
        const int64_t now_ms = UnixNowMs();
        const std::u16string line =
            FormatText(language, TextId::kLogsNotDeletedText, {Utf8ToUtf16(directory)});
        TellOneOff(window, app, sender, held, notice,
                   BuildDetailNotice(NoticeKind::kLogs, line, now_ms, UtcOffsetMinutes(now_ms)));
    };
    return hooks;
}

// What the metrics thread needs of the program: the settings in force, read
// under the lock the monitor publishes them under, and the tray for its one notice.
MetricsServerHooks MetricsHooks(HWND window, AppState& app, WebhookSender& sender, HeldNotices& held) {
    MetricsServerHooks hooks;
    hooks.settings = [&app] {
        MetricsSettings metrics;
        {
            std::lock_guard<std::mutex> lock(app.mutex);
            metrics = app.settings.metrics;
        }
        // Beside the executable unless it has a drive letter, as log_dir.
        if (!metrics.file.empty()) metrics.file = JoinPath(app.exe_dir, PathBytesToUtf8(metrics.file));
        return metrics;
    };
    hooks.listen_failed = [window, &app, &sender, &held](const ListenFailure& failure) {
        const AlertNotice notice = BuildListenNotice(failure, app.language.load());
        const int64_t now_ms = UnixNowMs();
        TellOneOff(window, app, sender, held, notice,
                   BuildDetailNotice(NoticeKind::kMetrics, notice.text, now_ms, UtcOffsetMinutes(now_ms)));
    };
    return hooks;
}

int RunWithServices(HINSTANCE instance, const ProgramHooks& program, const std::string& exe_dir, uint64_t key);

bool StartWinsock() {
    WSADATA wsa{};
    return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
}

bool StartGdiplus(ULONG_PTR& token) {
    Gdiplus::GdiplusStartupInput input;
    input.GdiplusVersion = 1;
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
}

// A library session held for the run: stopped at the end of the scope, and
// only when it did start.
struct StartedService {
    std::function<void()> stop;  // empty until started
    StartedService() = default;
    StartedService(const StartedService&) = delete;
    StartedService& operator=(const StartedService&) = delete;
    ~StartedService() {
        if (stop) stop();
    }
    bool Start(const std::function<bool()>& start, std::function<void()> stopper) {
        if (!start()) return false;
        stop = std::move(stopper);
        return true;
    }
};

}  // namespace

HWND CreateHudWindow(HINSTANCE instance, AppState& app) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HudWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassExA(&wc);
    // WS_EX_LAYERED: per-pixel alpha, the content comes only from UpdateLayeredWindow.
    // WS_EX_TOOLWINDOW: no taskbar button and no Alt+Tab entry.
    // WS_EX_TOPMOST: the panel stays above ordinary windows.
    // WS_POPUP: no caption or border; dragging is done by hand.
    return CreateWindowExA(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, "Morvane", WS_POPUP,
                           app.settings.x, app.settings.y, app.window_width, app.window_height, nullptr, nullptr,
                           instance, &app);
}

int RunProgram(HINSTANCE instance, const ProgramHooks& program) {
    // Before any window exists: an application manifest may have done it already.
    DeclareDpiAwareness();
    const std::string exe_dir = program.exe_dir.empty() ? GetExeDir() : program.exe_dir;
    const uint64_t key = ConfigurationKey(JoinPath(exe_dir, "config.ini"));
    // Held until the very end, after the last rows are written.
    CopyClaim claim;
    if (!claim.Claim(key, kShutdownPatience)) return 0;  // the running copy's panel was raised instead

    // Without Winsock every target would only ever be lost, and without GDI+
    // the panel would stay empty: better to end at once and say so.
    StartedService winsock;
    if (!winsock.Start(program.start_winsock ? program.start_winsock : StartWinsock,
                       program.stop_winsock ? program.stop_winsock : [] { WSACleanup(); }))
        return 1;
    ULONG_PTR token = 0;
    const auto start_gdiplus = program.start_gdiplus ? program.start_gdiplus : StartGdiplus;
    const auto stop_gdiplus = program.stop_gdiplus ? program.stop_gdiplus : Gdiplus::GdiplusShutdown;
    StartedService gdiplus;
    if (!gdiplus.Start([&] { return start_gdiplus(token); }, [&] { stop_gdiplus(token); })) return 1;

    return RunWithServices(instance, program, exe_dir, key);
}

namespace {

int RunWithServices(HINSTANCE instance, const ProgramHooks& program, const std::string& exe_dir, uint64_t key) {
    AppState app;
    app.exe_dir = exe_dir;
    app.config_path = JoinPath(app.exe_dir, "config.ini");
    TakeSettings(app, LoadSettings(app.config_path));
    // The panel's size depends on the scaling of the monitor it opens on.
    app.dpi.store(DpiAtPoint(app.settings.x, app.settings.y));
    ResultLog log;
    ApplySettings(app, log);

    HWND window = program.create_window ? program.create_window(instance, app) : CreateHudWindow(instance, app);
    if (window == nullptr) {
        log.CloseAll();
        return 1;
    }
    SetPropA(window, kLogWindowProperty, &log);
    // The tray's day chart, made on a thread of its own and opened in the browser.
    ReportJob report(app, log, LocalWallNow, [](const std::string& page) { OpenInBrowser(page); });
    SetPropA(window, kReportJobProperty, &report);
    // config.ini edited on disk is reloaded by itself, at the next cycle, as
    // the tray's reload command does.
    ConfigWatch watch(app.config_path, [&app] { app.reload_requested.exchange(true); });
    SetPropA(window, kConfigWatchProperty, &watch);
    // Route checks: the tray's of every target, and a short one after a down.
    RouteCheckHooks route_hooks;
    route_hooks.trace = [&app](const std::vector<Target>& targets, int32_t rounds, const std::atomic<bool>& cancel) {
        int32_t timeout_ms = 0;
        {
            std::lock_guard<std::mutex> lock(app.mutex);
            timeout_ms = app.settings.timeout_ms;
        }
        return TraceRoutes(targets, rounds, timeout_ms, &cancel, SystemRouteTracerHooks());
    };
    route_hooks.wall_now = LocalWallNow;
    route_hooks.open_page = [](const std::string& page) { OpenInBrowser(page); };
    // The chat channels' sender: its own thread, started with the monitor.
    // One-off news that comes while alerts are paused, for the pause's end.
    HeldNotices held;
    HttpPoster poster;
    WebhookSender sender(SenderHooks(window, app, poster, held));
    {
        std::lock_guard<std::mutex> lock(app.mutex);
        sender.SetChannels(app.settings.webhooks);
    }
    SetPropA(window, kWebhookSenderProperty, &sender);
    route_hooks.tell = [window, &app, &sender, &held](const std::vector<DownTraceFinding>& findings) {
        const int64_t now_ms = UnixNowMs();
        TellOneOff(window, app, sender, held, BuildRouteNotice(findings, app.language.load()),
                   BuildRouteFindingNotice(findings, now_ms, UtcOffsetMinutes(now_ms)));
    };
    RouteChecks route_checks(app, log, std::move(route_hooks));
    SetPropA(window, kRouteChecksProperty, &route_checks);
    MarkPanel(window, key);
    // A position saved on a monitor that is gone now would leave the panel nowhere.
    KeepPanelOnScreen(window);
    app.dpi.store(WindowDpi(window));  // where it really is; the first frame takes its size
    ShowWindow(window, SW_SHOWNOACTIVATE);

    std::atomic<bool> running{false};
    running.store(true);
    StopSignal stop;
    // Each round's numbers, from the monitor to the metrics thread.
    LatestSnapshot latest_snapshot;
    MonitorContext context{running, app, log, WindowHooks(window, app, program, stop, sender, held)};
    context.hooks.publish = [&latest_snapshot](std::shared_ptr<const MetricsSnapshot> snapshot) {
        latest_snapshot.Put(std::move(snapshot));
    };
    MetricsServer metrics(latest_snapshot, MetricsHooks(window, app, sender, held));
    context.hooks.went_down = [&route_checks](const std::vector<Target>& targets) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        route_checks.StartAfterDowns(targets, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    };
    std::thread monitor;
    int exit_code = 0;
    try {
        monitor = std::thread([&context] { RunMonitor(context); });
        // Without their threads the run goes on without metrics or chat messages.
        metrics.Start();
        try {
            sender.Start();
        } catch (const std::system_error&) {
        }
    } catch (const std::system_error&) {
        // Without a monitor the panel would show nothing, ever: close it the
        // orderly way (position saved, icon removed) and report failure.
        exit_code = 1;
        DestroyWindow(window);
    }

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // A quit message can also come from another program, with the window still
    // there: close it the orderly way (position saved, icon removed) before the
    // wait for the monitor, and drop the quit message that its destruction posts.
    if (IsWindow(window)) {
        DestroyWindow(window);
        while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    running.exchange(false);
    stop.Raise();  // out of the pacing sleep now, not at the end of the interval
    metrics.Stop();  // within one turn of its loop, whatever its clients do; the .prom file goes
    route_checks.Stop();  // a trace in progress is cancelled; no new one starts
    sender.Stop();  // a message in flight gets up to 2 s, then it and the rest are dropped
    if (monitor.joinable()) monitor.join();
    report.Join();
    log.CloseAll();
    return exit_code;
}

}  // namespace
}  // namespace morvane
