// The monitor cycle. Probes run on one short-lived thread each and write only
// their own result slot; the join before the results are read is the only
// synchronisation they need.
#include "monitor/monitor.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "config/config_file.h"
#include "log/log_retention.h"
#include "monitor/apply_settings.h"
#include "platform/version.h"
#include "state/settings_in_force.h"

namespace morvane {
namespace {

bool WindowAlive(const MonitorHooks& hooks) { return hooks.window_alive && hooks.window_alive(); }

bool ApplyPendingReload(MonitorContext& ctx) {
    if (!ctx.app.reload_requested.exchange(false)) return false;
    // An editor may be half-way through its save (the file gone for a moment,
    // or not yet whole): the running settings stay until the file is right,
    // and no default file is ever written over the user's.
    std::optional<Settings> loaded = ReloadSettings(ctx.app.config_path);  // file I/O without the lock
    if (!loaded) return false;
    TakeSettings(ctx.app, std::move(*loaded));
    ApplySettings(ctx.app, ctx.log);
    // The new size only: a reloaded x and y take effect at the next start.
    if (ctx.running.load() && WindowAlive(ctx.hooks) && ctx.hooks.resize_window) {
        ctx.hooks.resize_window(ctx.app.window_width, ctx.app.window_height);
    }
    return true;
}

// Runs every probe at once and waits for all of them. A probe whose thread
// cannot be started counts as lost instead of ending the program.
void ProbeAll(const MonitorHooks& hooks, const std::vector<Target>& targets, const int32_t& timeout_ms,
              std::vector<int32_t>& results) {
    std::vector<std::thread> threads;
    threads.reserve(targets.size());  // no reallocation while threads are running
    for (size_t i = 0; i < targets.size(); ++i) {
        std::function<void()> body = [&hooks, job = ProbeJob{i, results, targets, timeout_ms}] {
            ProbeTarget(hooks, job);
        };
        try {
            threads.push_back(hooks.start_thread ? hooks.start_thread(std::move(body)) : std::thread(std::move(body)));
        } catch (const std::system_error&) {
            // No thread for this probe: its slot keeps the -1 it started with.
        }
    }
    for (std::thread& t : threads) {
        if (t.joinable()) t.join();
    }
}

bool SameTargets(const std::vector<Target>& a, const std::vector<Target>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].label != b[i].label || a[i].host != b[i].host) return false;
    }
    return true;
}

// The per-target records follow the targets: after a reload those of the
// targets that stay are carried over by label and host, the others start afresh.
void FollowTargets(MonitorContext& ctx, const std::vector<Target>& targets) {
    if (SameTargets(ctx.alert_targets, targets)) return;
    ctx.alert_states = CarryAlertStates(ctx.alert_targets, ctx.alert_states, targets);
    ctx.counters = CarryCounters(ctx.alert_targets, ctx.counters, targets);
    ctx.alert_targets = targets;
}

// Every target's sample through its alert rules and into its counters. Runs
// even while notifications are off, so that switching them on finds the states current.
// A hold that starts (a resume) restarts the loss and slow counts; one that
// has ended tells the downs it kept back.
std::vector<AlertEvent> StepTargets(MonitorContext& ctx, const std::vector<Target>& targets,
                                    const std::vector<int32_t>& results, const AlertSettings& settings,
                                    int64_t at_ms, bool hold_starts, bool held) {
    FollowTargets(ctx, targets);
    std::vector<AlertEvent> events;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (hold_starts) StartAlertHold(ctx.alert_states[i]);
        StepTargetAlert(ctx.alert_states[i], results[i], targets[i].warn_ms, at_ms, settings, i, events, held);
        CountSample(ctx.counters[i], results[i]);
        if (!held && ctx.held) EndAlertHold(ctx.alert_states[i], at_ms, i, events);
    }
    ctx.held = held;
    return events;
}

// Whether this round starts a hold: a power message from the window, or a
// round that starts far later than it was due by the wall clock (the
// process did not run meanwhile: a sleep whose message was missed).
bool HoldStarts(MonitorContext& ctx, int64_t unix_ms) {
    const bool asked = ctx.app.power_hold_requested.exchange(false);
    const bool late = ctx.due_unix_ms != 0 && unix_ms > ctx.due_unix_ms + kLateRoundMs;
    if (!asked && !late) return false;
    ctx.hold_until_ms = unix_ms + kSleepHoldMs;
    return true;
}

// Paused from the tray, or within alert_quiet.
bool AlertsMuted(const MonitorContext& ctx, const AlertSettings& alert, int64_t unix_ms, const WallTime& local) {
    return unix_ms < ctx.app.pause_until_ms.load() || InQuietSpan(alert, local.hour * 60 + local.minute);
}

// What to tell now: nothing while muted (the changes are kept), the kept
// changes with this round's once that ends, else this round's changes.
NewsRound NewsToTell(MonitorContext& ctx, const std::vector<AlertEvent>& events, const std::vector<Target>& targets,
                     bool muted) {
    if (muted) {
        KeepNews(ctx.muted_news, events, targets);
        return {};
    }
    if (!HasNews(ctx.muted_news)) return NewsRound{events, targets};
    KeepNews(ctx.muted_news, events, targets);
    NewsRound round = PendingRound(ctx.muted_news);
    ctx.muted_news = {};
    return round;
}

// The round as the metrics show it; rows, states and counters are in target order.
std::shared_ptr<const MetricsSnapshot> MakeSnapshot(const MonitorContext& ctx, const std::vector<TargetStatus>& rows,
                                                    int32_t interval_ms, int64_t round_end_ms) {
    auto snapshot = std::make_shared<MetricsSnapshot>();
    snapshot->version = std::string(kVersion);
    snapshot->start_time_ms = ctx.start_time_ms;
    snapshot->interval_ms = interval_ms;
    snapshot->last_round_end_ms = round_end_ms;
    snapshot->targets.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        snapshot->targets.push_back(MakeTargetMetrics(rows[i], ctx.alert_states[i].down, ctx.counters[i]));
    }
    return snapshot;
}

// Deletes the days past log_keep_days at start, after midnight and when a
// reload changes the number or the folder: one walk of the folder each time,
// never on an ordinary cycle. Today is always kept, so the log's open file is too.
void KeepLogDays(MonitorContext& ctx, const std::string& today, int32_t keep_days) {
    std::string directory;
    {
        std::lock_guard<std::mutex> lock(ctx.log.mutex);
        directory = ctx.log.directory;
    }
    if (today == ctx.kept_day && keep_days == ctx.kept_days && directory == ctx.kept_directory) return;
    ctx.kept_day = today;
    ctx.kept_days = keep_days;
    ctx.kept_directory = directory;
    const size_t unchecked = CleanLogFolder(directory, today, keep_days);
    if (TellUncheckedLogs(unchecked, today, ctx.told_undeleted_day) && ctx.hooks.logs_not_deleted) {
        ctx.hooks.logs_not_deleted(directory);
    }
}

}  // namespace

CycleStamp MakeCycleStamp(const WallTime& t) {
    char day[16];
    char timestamp[64];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", t.year, t.month, t.day);
    std::snprintf(timestamp, sizeof timestamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return CycleStamp{day, timestamp};
}

void ProbeTarget(const MonitorHooks& hooks, ProbeJob job) {
    const int32_t timeout_ms = job.timeout_ms;
    const int32_t sample = hooks.probe ? hooks.probe(job.targets[job.index].host, timeout_ms) : -1;
    job.results[job.index] = sample;
}

void RunMonitorCycle(MonitorContext& ctx) {
    MonitorHooks& hooks = ctx.hooks;
    AppState& app = ctx.app;

    const bool reloaded = ApplyPendingReload(ctx);
    // Taken after the reload, so that the reload's time does not shorten the wait.
    const auto now = hooks.steady_now();
    const auto unix_now_ms = [&hooks] { return hooks.unix_now_ms ? hooks.unix_now_ms() : int64_t{0}; };
    const int64_t round_start_unix_ms = unix_now_ms();
    if (ctx.start_time_ms == 0) ctx.start_time_ms = round_start_unix_ms;

    std::vector<Target> targets;
    int32_t interval_ms = 0;
    int32_t timeout_ms = 0;
    AlertSettings alert;
    int32_t keep_days = 0;
    {
        std::lock_guard<std::mutex> lock(app.mutex);
        targets = app.settings.targets;
        interval_ms = app.settings.interval_ms;
        timeout_ms = app.settings.timeout_ms;
        alert = app.settings.alert;
        keep_days = app.settings.log_keep_days;
    }
    // A sleep wakes up a little late (timer granularity, a busy machine). Counting
    // this cycle from when it was due rather than from that late wake-up keeps
    // the rhythm: the lateness is not carried into every following cycle. A
    // reload or an overrun starts a new rhythm from now.
    const auto due = std::exchange(ctx.next_start, {});
    const bool on_rhythm = !reloaded && due != std::chrono::steady_clock::time_point{} && now >= due &&
                           now - due < std::chrono::milliseconds(interval_ms);
    const auto start = on_rhythm ? due : now;

    const size_t n = targets.size();
    std::vector<int32_t> results(n, -1);
    ProbeAll(hooks, targets, timeout_ms, results);

    const WallTime wall = hooks.wall_now();
    const CycleStamp stamp = MakeCycleStamp(wall);
    const int64_t round_end_ms = unix_now_ms();
    // The alert rules time a down on the steady clock, at the moment of the stamp.
    const int64_t at_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(hooks.steady_now().time_since_epoch()).count();
    std::vector<TargetStatus> rows;
    rows.reserve(n);
    {
        std::lock_guard<std::mutex> lock(app.mutex);
        // A reload between the snapshot and here would leave the histories
        // out of step with the samples; such a cycle is dropped.
        if (app.histories.size() == n) {
            for (size_t i = 0; i < n; ++i) {
                PushSample(*app.histories[i], results[i]);
                ctx.log.Append(stamp, targets[i].label, targets[i].host, results[i]);
                rows.push_back(ComputeTargetStatus(targets[i], *app.histories[i]));
            }
        }
    }

    std::vector<AlertEvent> events;
    if (!rows.empty()) {
        const bool hold_starts = HoldStarts(ctx, round_start_unix_ms);
        const bool held = round_start_unix_ms < ctx.hold_until_ms;
        events = StepTargets(ctx, targets, results, alert, at_ms, hold_starts, held);
    }

    if (!rows.empty() && ctx.running.load() && WindowAlive(hooks) && hooks.draw) {
        hooks.draw(rows, app.click_through.load());
    }
    // A dropped round publishes nothing: the last snapshot stays whole.
    if (!rows.empty() && hooks.publish) hooks.publish(MakeSnapshot(ctx, rows, interval_ms, round_end_ms));
    const NewsRound told = NewsToTell(ctx, events, targets, AlertsMuted(ctx, alert, round_end_ms, wall));
    if (!told.events.empty() && ctx.running.load() && WindowAlive(hooks)) {
        if (alert.enabled && hooks.notify) hooks.notify(told.events, told.targets);
        if (hooks.send) hooks.send(told.events, told.targets, rows);
    }
    std::vector<Target> downs;
    for (const AlertEvent& event : events) {
        if (event.kind == AlertKind::kDown && !event.after_hold) downs.push_back(targets[event.target]);
    }
    if (!downs.empty() && ctx.running.load() && hooks.went_down) hooks.went_down(downs);
    KeepLogDays(ctx, stamp.day, keep_days);

    // The next round is due one interval after this one's start, or at once
    // when this one overran (a slow name lookup is no sleep).
    if (round_start_unix_ms != 0) ctx.due_unix_ms = std::max<int64_t>(round_start_unix_ms + interval_ms, unix_now_ms());
    const auto elapsed_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(hooks.steady_now() - start).count();
    if (elapsed_ms < interval_ms) {
        ctx.next_start = start + std::chrono::milliseconds(interval_ms);
        hooks.sleep_until(ctx.next_start);
    }
}

void RunMonitor(MonitorContext& ctx) {
    while (ctx.running.load()) RunMonitorCycle(ctx);
}

void StopSignal::Raise() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        raised_ = true;
    }
    raised_cv_.notify_all();
}

bool StopSignal::SleepUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Some platforms' waits round the time down; loop until the deadline has really passed.
    while (!raised_ && std::chrono::steady_clock::now() < deadline) raised_cv_.wait_until(lock, deadline);
    return raised_;
}

MonitorHooks RealClockHooks(StopSignal* stop) {
    MonitorHooks hooks;
    hooks.steady_now = [] { return std::chrono::steady_clock::now(); };
    hooks.sleep_until = [stop](std::chrono::steady_clock::time_point deadline) {
        if (stop != nullptr) {
            stop->SleepUntil(deadline);
            return;
        }
        // Some platforms' sleeps round the wait down; loop until the deadline has really passed.
        while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_until(deadline);
    };
    hooks.wall_now = [] { return LocalWallNow(); };
    hooks.unix_now_ms = [] {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
    };
    return hooks;
}

}  // namespace morvane
