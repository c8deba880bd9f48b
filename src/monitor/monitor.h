// The monitor cycle: once per interval, probe every target at once, stamp,
// store and log the samples, compute the rows and draw them. The outside world
// (clocks, the echo probe, the window) is reached only through MonitorHooks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "log/result_log.h"
#include "metrics/metrics_snapshot.h"
#include "platform/wall_clock.h"
#include "state/app_state.h"
#include "state/cycle_stamp.h"
#include "state/history.h"
#include "state/pending_news.h"
#include "state/target_alerts.h"

namespace morvane {

// "2024-03-09" and "2024-03-09 14:05:07.042" from a local time.
CycleStamp MakeCycleStamp(const WallTime& t);

// What the cycle needs from outside. The program fills it with the real clocks,
// the ICMP probe and the window calls; tests fill it with fakes. steady_now,
// sleep_until and wall_now must be set; an empty probe loses every sample, an
// empty window_alive means there is no window, an empty resize_window or draw
// does nothing.
struct MonitorHooks {
    std::function<int32_t(const std::string& host, int32_t timeout_ms)> probe;  // sample, -1 when lost
    std::function<std::chrono::steady_clock::time_point()> steady_now;
    std::function<void(std::chrono::steady_clock::time_point)> sleep_until;  // early only when stopping
    std::function<WallTime()> wall_now;
    std::function<bool()> window_alive;
    std::function<void(int32_t width, int32_t height)> resize_window;  // topmost, keeps its place
    std::function<void(const std::vector<TargetStatus>& rows, bool click_through)> draw;  // panel, then tray
    // Once per cycle with every change of state of that cycle (in target order)
    // and the cycle's targets, while notifications are on; panel first, then this.
    std::function<void(const std::vector<AlertEvent>& events, const std::vector<Target>& targets)> notify;
    // The same changes for the chat channels, whether notifications are on or
    // off (each webhook line is its own switch), with the round's rows for
    // the targets' figures. Not while the window is gone.
    std::function<void(const std::vector<AlertEvent>& events, const std::vector<Target>& targets,
                       const std::vector<TargetStatus>& rows)>
        send;
    // Once per cycle with the targets told down in it, whether notifications are on or off;
    // not for a down told at the end of a hold after a sleep (a network coming back is no
    // route to diagnose).
    std::function<void(const std::vector<Target>& targets)> went_down;
    // The log folder, once a day at most, when log_keep_days had to leave old
    // logs in it because the system would not name them (a network share).
    std::function<void(const std::string& directory)> logs_not_deleted;
    // Starts one probe thread; empty means std::thread. May throw std::system_error.
    std::function<std::thread(std::function<void()>)> start_thread;
    // Unix time in milliseconds, for the metrics' time stamps; empty reads as 0.
    std::function<int64_t()> unix_now_ms;
    // Once per round, after the draw, with a copy of the round's numbers for
    // the metrics thread, which renders and serves them on its own time.
    // Empty: no copy is made.
    std::function<void(std::shared_ptr<const MetricsSnapshot>)> publish;
};

// What the monitor thread receives; everything but the hooks is owned by the
// entry function, which joins the monitor thread before destroying any of it.
struct MonitorContext {
    std::atomic<bool>& running;
    AppState& app;
    ResultLog& log;
    MonitorHooks hooks;
    // When the next cycle is due, one interval after the current cycle's start;
    // empty after a cycle that overran its interval.
    std::chrono::steady_clock::time_point next_start{};
    // The alert rules' counts and the metrics' counters, one each per target
    // of alert_targets. The monitor thread's alone; carried over a reload to
    // the targets that stay.
    std::vector<Target> alert_targets{};
    std::vector<TargetAlertState> alert_states{};
    std::vector<TargetCounters> counters{};
    int64_t start_time_ms = 0;  // Unix time of the first round's start; the metrics' start time
    // After a sleep, alerts hold until this Unix time (ms); the round after
    // the hold tells what it kept back. due_unix_ms is when the next round
    // is due by the wall clock: a round far later than that followed a sleep
    // (or a frozen process) whose message was missed.
    int64_t hold_until_ms = 0;
    bool held = false;            // the last round was held
    int64_t due_unix_ms = 0;
    // Changes kept while alerts are paused or quiet, told as one when that ends.
    PendingNews muted_news{};
    // What the log folder was last cleaned for (log_keep_days): the day, the
    // days kept and the folder. The first cycle, a new day or a reload that
    // changes either of the others cleans it again; other cycles never look.
    std::string kept_day{};
    int32_t kept_days = 0;
    std::string kept_directory{};
    std::string told_undeleted_day{};  // the day logs_not_deleted was last called
};

// How long alerts hold after a resume from a sleep, and how late by the wall
// clock a round must start to count as one.
inline constexpr int64_t kSleepHoldMs = 30'000;
inline constexpr int64_t kLateRoundMs = 10'000;

// What one probe thread receives; the references are the current cycle's.
struct ProbeJob {
    size_t index;                      // target and result slot
    std::vector<int32_t>& results;     // one sample per target, -1 until written
    const std::vector<Target>& targets;
    const int32_t& timeout_ms;         // per probe
};

// Probes targets[index] and writes its sample into results[index], once.
void ProbeTarget(const MonitorHooks& hooks, ProbeJob job);

// One whole cycle: reload if asked, snapshot, probe all, stamp, store, log,
// compute, draw, then sleep out the rest of the interval.
void RunMonitorCycle(MonitorContext& ctx);

// The monitor thread's body: cycles until `running` is found false.
void RunMonitor(MonitorContext& ctx);

// Lets the window thread cut the monitor's pacing sleep short when the program
// stops, so the process does not linger for the rest of an interval. Once
// raised it stays raised: every later sleep returns at once.
class StopSignal {
public:
    void Raise();
    // Sleeps until `deadline` on the steady clock or until raised, whichever
    // comes first; true when raised.
    bool SleepUntil(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    std::condition_variable raised_cv_;
    bool raised_ = false;
};

// steady_now, sleep_until, wall_now and unix_now_ms bound to the real clocks;
// the rest empty.
// With a stop signal the sleep ends early when it is raised.
MonitorHooks RealClockHooks(StopSignal* stop = nullptr);

}  // namespace morvane
