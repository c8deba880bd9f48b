// The monitor cycle against fake clocks, probes and window: reload, pacing,
// parallel probes, the shared time stamp and the log rows, a dropped cycle when
// the histories are out of step, and a probe thread that cannot be started.
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "monitor/apply_settings.h"
#include "monitor/monitor.h"
#include "platform/version.h"
#include "test_support.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A steady clock that moves only when told to.
struct FakeClock {
    std::mutex mutex;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);

    Clock::time_point Now() {
        std::lock_guard<std::mutex> lock(mutex);
        return now;
    }
    void Advance(Clock::duration d) {
        std::lock_guard<std::mutex> lock(mutex);
        now += d;
    }
};

// The fake probe: a host names its own round-trip time ("20" answers in 20 ms, "-1" is lost).
int32_t HostValue(const std::string& host) { return static_cast<int32_t>(std::atoi(host.c_str())); }

std::vector<Target> Targets(std::initializer_list<const char*> hosts) {
    std::vector<Target> targets;
    for (const char* host : hosts) targets.push_back(Target{u"T", host});
    return targets;
}

// An application with its log, a fake clock and a window that records what it is asked to do.
struct Harness {
    test::TempDir dir;
    std::atomic<bool> running{true};
    AppState app;
    ResultLog log;
    FakeClock clock;
    std::vector<Clock::time_point> sleeps;             // sleep_until deadlines
    std::vector<std::pair<int32_t, int32_t>> resizes;  // width, height
    std::vector<std::vector<TargetStatus>> draws;
    MonitorContext ctx{running, app, log, {}};

    explicit Harness(std::vector<Target> targets, bool enable_log = false) {
        app.settings.targets = std::move(targets);
        app.settings.enable_log = enable_log;
        app.settings.log_dir = LogDir().string();  // absolute: exe_dir stays empty
        ApplySettings(app, log);

        MonitorHooks& h = ctx.hooks;
        h.probe = [](const std::string& host, int32_t) { return HostValue(host); };
        h.steady_now = [this] { return clock.Now(); };
        h.sleep_until = [this](Clock::time_point t) { sleeps.push_back(t); };
        h.wall_now = [] { return WallTime{2024, 3, 9, 14, 5, 7, 42}; };
        h.window_alive = [] { return true; };
        h.resize_window = [this](int32_t w, int32_t hgt) { resizes.emplace_back(w, hgt); };
        h.draw = [this](const std::vector<TargetStatus>& rows, bool) { draws.push_back(rows); };
    }

    std::filesystem::path LogDir() const { return dir.path() / "logs"; }

    // A real config.ini in the test's folder, read and put in force as at start.
    void StartFromConfig(const std::string& text) {
        app.config_path = dir.File("config.ini");
        test::WriteBytes(app.config_path, text);
        app.settings = LoadSettings(app.config_path);
        ApplySettings(app, log);
    }

    std::vector<int32_t> LastDrawn() const {
        std::vector<int32_t> last;
        if (!draws.empty()) {
            for (const TargetStatus& row : draws.back()) last.push_back(row.last_ms);
        }
        return last;
    }
};

TEST(Monitor, MakeCycleStampPadsEveryField) {
    struct Case {
        WallTime time;
        const char* day;
        const char* timestamp;
    };
    const Case cases[] = {
        {{2024, 3, 9, 14, 5, 7, 42}, "2024-03-09", "2024-03-09 14:05:07.042"},
        {{987, 12, 31, 0, 0, 0, 0}, "0987-12-31", "0987-12-31 00:00:00.000"},
        {{2025, 1, 1, 23, 59, 59, 999}, "2025-01-01", "2025-01-01 23:59:59.999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timestamp);
        const CycleStamp stamp = MakeCycleStamp(c.time);
        EXPECT_EQ(stamp.day, c.day);
        EXPECT_EQ(stamp.timestamp, c.timestamp);
    }
}

TEST(Monitor, LocalWallNowIsTheLocalTimeOfTheSystemClock) {
    auto fields = [](const std::tm& t) {
        return std::make_tuple(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    };
    const std::time_t before = std::time(nullptr);
    const WallTime now = LocalWallNow();
    const std::time_t after = std::time(nullptr);
    const auto earliest = fields(*std::localtime(&before));
    const auto latest = fields(*std::localtime(&after));
    const auto got = std::make_tuple(now.year, now.month, now.day, now.hour, now.minute, now.second);
    EXPECT_LE(earliest, got);
    EXPECT_LE(got, latest);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
}

// The machine's zone may be UTC, where local time and UTC agree: a zone with
// an offset of its own tells them apart.
TEST(Monitor, LocalWallNowFollowsTheLocalZone) {
    const char* old_tz = std::getenv("TZ");
    const std::string saved = old_tz != nullptr ? old_tz : "";
#ifdef _WIN32
    _putenv_s("TZ", "XST-05:30");
    _tzset();
#else
    setenv("TZ", "XST-05:30", 1);
    tzset();
#endif
    const std::time_t before = std::time(nullptr);
    const WallTime now = LocalWallNow();
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    localtime_s(&local, &before);
    gmtime_s(&utc, &before);
    _putenv_s("TZ", saved.c_str());
    _tzset();
#else
    localtime_r(&before, &local);
    gmtime_r(&before, &utc);
    if (old_tz != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
#endif
    ASSERT_NE(local.tm_min, utc.tm_min) << "the zone's half-hour offset did not take";
    // Within the same minute unless the clock just turned it.
    const int got = now.hour * 60 + now.minute;
    const int expected = local.tm_hour * 60 + local.tm_min;
    EXPECT_TRUE(got == expected || got == (expected + 1) % 1440) << got << " vs " << expected;
}

TEST(Monitor, TheConfiguredTimeoutReachesEveryProbe) {
    Harness h(Targets({"10", "20"}));
    h.app.settings.timeout_ms = 321;
    std::mutex mutex;
    std::vector<int32_t> seen;
    h.ctx.hooks.probe = [&](const std::string& host, int32_t timeout_ms) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(timeout_ms);
        return HostValue(host);
    };
    RunMonitorCycle(h.ctx);
    EXPECT_EQ(seen, (std::vector<int32_t>{321, 321}));
}

// A sleep that ends far past its deadline (a suspended laptop waking up) must
// not be followed by a burst of cycles: the rhythm starts again from the wake-up.
TEST(Monitor, WakingMoreThanAnIntervalLateStartsANewRhythm) {
    Harness h(Targets({"20"}));
    h.app.settings.interval_ms = 1000;
    h.ctx.hooks.sleep_until = [&h](Clock::time_point t) {
        h.sleeps.push_back(t);
        h.clock.Advance(t - h.clock.Now() + std::chrono::seconds(30));
    };
    RunMonitorCycle(h.ctx);
    const Clock::time_point woken = h.clock.Now();
    RunMonitorCycle(h.ctx);
    ASSERT_EQ(h.sleeps.size(), 2u);
    EXPECT_EQ(h.sleeps.back(), woken + milliseconds(1000));
}

TEST(Monitor, SleepsOutTheRestOfTheInterval) {
    struct Case {
        const char* name;
        Clock::duration work;  // how long the probes take
        bool sleeps;
    };
    const Case cases[] = {
        {"short cycle", milliseconds(300), true},
        {"a fraction short of the interval", std::chrono::microseconds(999'900), true},
        {"exactly the interval", milliseconds(1000), false},
        {"long cycle", milliseconds(1500), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(Targets({"20"}));
        h.app.settings.interval_ms = 1000;
        h.ctx.hooks.probe = [&h, &c](const std::string&, int32_t) {
            h.clock.Advance(c.work);
            return 20;
        };
        const Clock::time_point start = h.clock.Now();
        RunMonitorCycle(h.ctx);
        if (c.sleeps) {
            // Until 1000 ms after the start: 700 more after a 300 ms cycle.
            EXPECT_EQ(h.sleeps, std::vector<Clock::time_point>{start + milliseconds(1000)});
        } else {
            EXPECT_TRUE(h.sleeps.empty());
        }
    }
}

TEST(Monitor, LateWakeUpsDoNotDriftTheRhythm) {
    Harness h(Targets({"20"}));
    h.app.settings.interval_ms = 1000;
    // Every sleep overshoots by 15 ms, as a coarse system timer does.
    h.ctx.hooks.sleep_until = [&h](Clock::time_point t) {
        h.sleeps.push_back(t);
        h.clock.Advance(t - h.clock.Now() + milliseconds(15));
    };
    Clock::duration work = milliseconds(100);
    h.ctx.hooks.probe = [&h, &work](const std::string&, int32_t) {
        h.clock.Advance(work);
        return 20;
    };
    const Clock::time_point first = h.clock.Now();
    for (int k = 0; k < 10; ++k) RunMonitorCycle(h.ctx);
    ASSERT_EQ(h.sleeps.size(), 10u);
    for (size_t k = 0; k < 10; ++k) EXPECT_EQ(h.sleeps[k], first + milliseconds(1000) * (k + 1)) << "cycle " << k;

    // An overrun starts at once and a new rhythm from its own start.
    work = milliseconds(1500);
    RunMonitorCycle(h.ctx);
    EXPECT_EQ(h.sleeps.size(), 10u);
    work = milliseconds(100);
    const Clock::time_point restart = h.clock.Now();
    RunMonitorCycle(h.ctx);
    ASSERT_EQ(h.sleeps.size(), 11u);
    EXPECT_EQ(h.sleeps.back(), restart + milliseconds(1000));

    // So does a reload, whose own time is not counted.
    h.app.reload_requested = true;
    h.app.config_path = h.dir.File("config.ini");
    test::WriteBytes(h.app.config_path, "interval_ms = 1000\nenable_log = false\ntarget = T|20\n");
    h.ctx.hooks.resize_window = [&h](int32_t, int32_t) { h.clock.Advance(milliseconds(40)); };
    const Clock::time_point before_reload = h.clock.Now();
    RunMonitorCycle(h.ctx);
    EXPECT_EQ(h.sleeps.back(), before_reload + milliseconds(40 + 1000));
}

TEST(Monitor, ReloadOfAnUnchangedFileStartsEveryHistoryAfreshAndIsNotTimed) {
    Harness h(Targets({}));
    h.StartFromConfig("interval_ms = 1000\nenable_log = false\ntarget = A|5\ntarget = B|7\n");
    RunMonitorCycle(h.ctx);
    RunMonitorCycle(h.ctx);
    ASSERT_EQ(h.draws.back().size(), 2u);
    EXPECT_EQ(h.draws.back()[0].samples, (std::vector<int32_t>{5, 5}));

    // The resize stands for a slow reload: its time must not count against the interval.
    h.ctx.hooks.resize_window = [&h](int32_t w, int32_t hgt) {
        h.resizes.emplace_back(w, hgt);
        h.clock.Advance(milliseconds(5000));
    };
    h.sleeps.clear();
    h.app.reload_requested = true;
    const Clock::time_point before_reload = h.clock.Now();
    RunMonitorCycle(h.ctx);

    EXPECT_FALSE(h.app.reload_requested.load());
    EXPECT_EQ(h.resizes, (std::vector<std::pair<int32_t, int32_t>>{{320, 100}}));
    ASSERT_EQ(h.draws.back().size(), 2u);
    EXPECT_EQ(h.draws.back()[0].samples, std::vector<int32_t>{5});
    EXPECT_EQ(h.draws.back()[1].samples, std::vector<int32_t>{7});
    EXPECT_EQ(h.sleeps, std::vector<Clock::time_point>{before_reload + milliseconds(5000 + 1000)});
}

TEST(Monitor, ReloadAppliesTheChangedFile) {
    Harness h(Targets({}));
    h.StartFromConfig("interval_ms = 1000\ntimeout_ms = 800\nenable_log = false\ntarget = A|5\n");
    RunMonitorCycle(h.ctx);
    ASSERT_EQ(h.draws.back().size(), 1u);

    test::WriteBytes(h.app.config_path,
                     "interval_ms = 700\ntimeout_ms = 150\nenable_log = false\ntarget = A|5\ntarget = B|7\n");
    std::mutex mutex;
    std::vector<int32_t> timeouts;
    h.ctx.hooks.probe = [&](const std::string& host, int32_t timeout_ms) {
        std::lock_guard<std::mutex> lock(mutex);
        timeouts.push_back(timeout_ms);
        return HostValue(host);
    };
    h.app.reload_requested = true;
    const Clock::time_point before = h.clock.Now();
    RunMonitorCycle(h.ctx);
    ASSERT_EQ(h.draws.back().size(), 2u);
    EXPECT_EQ(h.draws.back()[1].last_ms, 7);
    EXPECT_EQ(timeouts, (std::vector<int32_t>{150, 150}));
    EXPECT_EQ(h.sleeps.back(), before + milliseconds(700));
    EXPECT_EQ(h.resizes.back(), (std::pair<int32_t, int32_t>{320, 100}));
}

// The language of a reloaded file is in force when that same round is drawn,
// for the panel and the tray, which read it from the application's state.
TEST(Monitor, AReloadedLanguageIsInForceForTheRoundItStarts) {
    Harness h(Targets({}));
    h.StartFromConfig("enable_log = false\ntarget = A|5\n");
    std::vector<Language> drawn_in;
    h.ctx.hooks.draw = [&](const std::vector<TargetStatus>&, bool) { drawn_in.push_back(h.app.language.load()); };
    RunMonitorCycle(h.ctx);
    for (const char* file : {"enable_log = false\nlanguage = en\ntarget = A|5\n", "enable_log = false\ntarget = A|5\n"}) {
        test::WriteBytes(h.app.config_path, file);
        h.app.reload_requested = true;
        RunMonitorCycle(h.ctx);
    }
    EXPECT_EQ(drawn_in, (std::vector<Language>{Language::kZh, Language::kEn, Language::kZh}));
}

// An editor's save seen half-way: the file gone, or with no target yet. The
// running targets keep their samples and nothing is written in the file's place.
TEST(Monitor, AReloadOfAMissingOrTargetlessFileKeepsTheRunningSettings) {
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing);
        Harness h(Targets({}));
        h.StartFromConfig("interval_ms = 1000\nenable_log = false\ntarget = A|5\n");
        RunMonitorCycle(h.ctx);

        if (missing) {
            std::filesystem::remove(h.app.config_path);
        } else {
            test::WriteBytes(h.app.config_path, "interval_ms = 300\ntarget = |\n");
        }
        h.app.reload_requested = true;
        RunMonitorCycle(h.ctx);
        EXPECT_FALSE(h.app.reload_requested.load());
        ASSERT_EQ(h.draws.back().size(), 1u);
        EXPECT_EQ(h.draws.back()[0].samples, (std::vector<int32_t>{5, 5}));
        EXPECT_EQ(h.app.settings.interval_ms, 1000);
        EXPECT_TRUE(h.resizes.empty());
        EXPECT_EQ(std::filesystem::exists(h.app.config_path), !missing);
    }
}

TEST(Monitor, WindowCallsOnlyWhileRunningAndTheWindowExists) {
    enum class Window { kNoHook, kGone, kAlive };
    struct Case {
        const char* name;
        bool running;
        Window window;
        bool touches_window;
    };
    const Case cases[] = {
        {"running, window alive", true, Window::kAlive, true},
        {"running, window gone", true, Window::kGone, false},
        {"running, no window hooks", true, Window::kNoHook, false},
        {"stopping, window alive", false, Window::kAlive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(Targets({"20"}));
        h.app.config_path = h.dir.File("config.ini");
        test::WriteBytes(h.app.config_path, "enable_log = false\ntarget = A|20\n");
        h.app.reload_requested = true;
        h.running = c.running;
        if (c.window == Window::kGone) h.ctx.hooks.window_alive = [] { return false; };
        if (c.window == Window::kNoHook) {
            h.ctx.hooks.window_alive = nullptr;
            h.ctx.hooks.resize_window = nullptr;
            h.ctx.hooks.draw = nullptr;
        }
        RunMonitorCycle(h.ctx);
        EXPECT_EQ(h.resizes.size(), c.touches_window ? 1u : 0u);
        EXPECT_EQ(h.draws.size(), c.touches_window ? 1u : 0u);
        // The samples are kept whether or not anything is drawn.
        ASSERT_EQ(h.app.histories.size(), 1u);
        EXPECT_EQ(h.app.histories[0]->count, 1u);
    }
}

TEST(Monitor, ProbesRunAtTheSameTime) {
    // Each probe waits until every probe has started: run one after another,
    // the first would give up and report a loss.
    Harness h(Targets({"11", "12", "13", "14", "15", "16"}));
    std::mutex mutex;
    std::condition_variable all_started;
    size_t started = 0;
    h.ctx.hooks.probe = [&](const std::string& host, int32_t) {
        std::unique_lock<std::mutex> lock(mutex);
        ++started;
        all_started.notify_all();
        const bool together = all_started.wait_for(lock, std::chrono::seconds(10), [&] { return started == 6; });
        return together ? HostValue(host) : -1;
    };
    RunMonitorCycle(h.ctx);
    EXPECT_EQ(h.LastDrawn(), (std::vector<int32_t>{11, 12, 13, 14, 15, 16}));
}

TEST(Monitor, OneStampAfterAllProbesAndOneLogRowPerTargetInOrder) {
    std::vector<Target> targets = {Target{u"same", "1"}, Target{u"same", "2"}, Target{u"other", "-1"}};
    Harness h(targets, /*enable_log=*/true);
    std::atomic<int> finished{0};
    h.ctx.hooks.probe = [&finished](const std::string& host, int32_t) {
        finished++;
        return HostValue(host);
    };
    int stamps = 0;
    bool stamped_after_probes = true;
    h.ctx.hooks.wall_now = [&] {
        stamped_after_probes = stamped_after_probes && finished == 3 * (stamps + 1);
        ++stamps;
        return WallTime{2024, 3, 9, 14, 5, 7 + stamps, 40 + stamps};
    };
    RunMonitorCycle(h.ctx);
    RunMonitorCycle(h.ctx);
    h.log.CloseAll();

    EXPECT_EQ(stamps, 2);
    EXPECT_TRUE(stamped_after_probes);
    // The two "same" targets share one file, so their rows show the order.
    EXPECT_EQ(test::ReadBytes(h.LogDir() / "same" / "2024-03-09.csv"),
              "timestamp,label,host,rtt_ms,status\n"
              "2024-03-09 14:05:08.041,same,1,1,OK\n"
              "2024-03-09 14:05:08.041,same,2,2,OK\n"
              "2024-03-09 14:05:09.042,same,1,1,OK\n"
              "2024-03-09 14:05:09.042,same,2,2,OK\n");
    EXPECT_EQ(test::ReadBytes(h.LogDir() / "other" / "2024-03-09.csv"),
              "timestamp,label,host,rtt_ms,status\n"
              "2024-03-09 14:05:08.041,other,-1,-1,TIMEOUT\n"
              "2024-03-09 14:05:09.042,other,-1,-1,TIMEOUT\n");
}

TEST(Monitor, HistoriesOutOfStepWithTheTargetsDropTheCycle) {
    Harness h(Targets({"10", "20"}), /*enable_log=*/true);
    h.app.settings.targets.push_back(Target{u"late", "30"});  // published without ApplySettings
    int published = 0;
    h.ctx.hooks.publish = [&published](std::shared_ptr<const MetricsSnapshot>) { ++published; };
    RunMonitorCycle(h.ctx);
    EXPECT_TRUE(h.draws.empty());
    EXPECT_EQ(published, 0);
    for (const auto& history : h.app.histories) EXPECT_EQ(history->count, 0u);
    EXPECT_TRUE(std::filesystem::is_empty(h.LogDir()));
    EXPECT_EQ(h.sleeps.size(), 1u);  // still paced
}

TEST(Monitor, AProbeThreadThatCannotStartIsALoss) {
    Harness h(Targets({"10", "20", "30"}));
    int calls = 0;
    h.ctx.hooks.start_thread = [&calls](std::function<void()> body) {
        if (calls++ == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
    RunMonitorCycle(h.ctx);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(h.LastDrawn(), (std::vector<int32_t>{10, -1, 30}));
}

TEST(Monitor, RunMonitorCyclesUntilStopped) {
    Harness h(Targets({"10"}));
    h.ctx.hooks.sleep_until = [&h](Clock::time_point) {
        if (h.draws.size() == 3) h.running = false;
    };
    RunMonitor(h.ctx);
    EXPECT_EQ(h.draws.size(), 3u);
    EXPECT_EQ(h.app.histories[0]->count, 3u);
}

TEST(Monitor, RealClockSleepNeverWakesEarly) {
    StopSignal stop;
    for (const MonitorHooks& hooks : {RealClockHooks(), RealClockHooks(&stop)}) {
        const Clock::time_point deadline = hooks.steady_now() + milliseconds(20);
        hooks.sleep_until(deadline);
        EXPECT_GE(Clock::now(), deadline);
    }
}

// Stopping in the middle of a long interval must not leave the monitor asleep
// for the rest of it: the real-clock cycle returns as soon as the signal is
// raised, with that cycle's sample stored. The bound is loose on purpose.
TEST(Monitor, RaisingTheStopSignalEndsThePacingSleepAtOnce) {
    Harness h(Targets({"10"}));
    h.app.settings.interval_ms = 60000;
    StopSignal stop;
    const MonitorHooks real = RealClockHooks(&stop);
    h.ctx.hooks.steady_now = real.steady_now;
    h.ctx.hooks.sleep_until = real.sleep_until;
    std::atomic<bool> drawn{false};
    h.ctx.hooks.draw = [&drawn](const std::vector<TargetStatus>&, bool) { drawn = true; };

    const Clock::time_point started = Clock::now();
    std::thread monitor([&h] { RunMonitor(h.ctx); });
    while (!drawn && Clock::now() - started < std::chrono::seconds(30)) std::this_thread::sleep_for(milliseconds(5));
    h.running = false;
    stop.Raise();
    monitor.join();
    EXPECT_TRUE(drawn.load());
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(h.app.histories[0]->count, 1u);

    // A signal raised before the sleep starts is not lost.
    const Clock::time_point before = Clock::now();
    real.sleep_until(before + std::chrono::seconds(60));
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(20));
}

constexpr int64_t kUnixBaseMs = 1'700'000'000'000;

// Probes answer from a table that the test changes between cycles; every
// notification call is kept as "kind:target[:down_ms]" items.
struct AlertHarness : Harness {
    std::mutex mutex;
    std::map<std::string, int32_t> answers;  // host -> sample
    std::vector<std::vector<std::string>> notices;
    std::vector<std::string> downs;  // per went_down call its hosts ("a+b"), notifications on or off

    std::vector<std::shared_ptr<const MetricsSnapshot>> snapshots;  // one per publish call
    int draws_at_publish = -1;  // draw calls made when the latest snapshot came

    explicit AlertHarness(std::vector<Target> targets) : Harness(std::move(targets)) {
        // Unix time runs with the fake steady clock.
        ctx.hooks.unix_now_ms = [this] {
            return kUnixBaseMs + std::chrono::duration_cast<milliseconds>(clock.Now().time_since_epoch()).count();
        };
        ctx.hooks.publish = [this](std::shared_ptr<const MetricsSnapshot> snapshot) {
            snapshots.push_back(std::move(snapshot));
            draws_at_publish = static_cast<int>(draws.size());
        };
        ctx.hooks.probe = [this](const std::string& host, int32_t) {
            std::lock_guard<std::mutex> lock(mutex);
            return answers.count(host) != 0 ? answers[host] : -1;
        };
        ctx.hooks.sleep_until = [this](Clock::time_point) { clock.Advance(milliseconds(1000)); };
        ctx.hooks.went_down = [this](const std::vector<Target>& down) {
            std::string hosts;
            for (const Target& t : down) hosts += (hosts.empty() ? "" : "+") + t.host;
            downs.push_back(hosts);
        };
        ctx.hooks.notify = [this](const std::vector<AlertEvent>& events, const std::vector<Target>& cycle_targets) {
            std::vector<std::string> items;
            for (const AlertEvent& e : events) {
                static const char* const kNames[] = {"down", "up", "slow", "normal", "lossy", "loss normal"};
                char item[64];
                std::snprintf(item, sizeof item, e.kind == AlertKind::kUp ? "%s:%s:%lld" : "%s:%s",
                              kNames[static_cast<int>(e.kind)], cycle_targets[e.target].host.c_str(),
                              static_cast<long long>(e.down_ms));
                items.push_back(item);
            }
            notices.push_back(items);
        };
    }
    // The latest snapshot's entry for a host (the first one, when two lines name it).
    const TargetMetrics* Published(const std::string& host) const {
        if (snapshots.empty()) return nullptr;
        for (const TargetMetrics& t : snapshots.back()->targets) {
            if (t.host == host) return &t;
        }
        return nullptr;
    }
    // Runs `cycles` cycles with these answers.
    void Cycles(int cycles, std::map<std::string, int32_t> now) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            answers = std::move(now);
        }
        for (int i = 0; i < cycles; ++i) RunMonitorCycle(ctx);
    }
};

using Notices = std::vector<std::vector<std::string>>;

TEST(Monitor, ChangesOfOneCycleAreToldInOneNotificationTimedFromTheFirstLoss) {
    AlertHarness h({Target{u"A", "a"}, Target{u"B", "b"}, Target{u"Never", "n"}});
    h.Cycles(2, {{"a", 20}, {"b", 20}});
    h.Cycles(3, {});  // both lost; the target never up goes down silently
    EXPECT_EQ(h.notices, (Notices{{"down:a", "down:b"}}));
    h.Cycles(4, {{"b", 20}});
    h.Cycles(1, {{"a", 20}, {"b", 20}});
    EXPECT_EQ(h.notices, (Notices{{"down:a", "down:b"}, {"up:b:3000"}, {"up:a:7000"}}));

    // Off: the rules still count, nothing is told; on again, the next change is.
    h.app.settings.alert.enabled = false;
    h.Cycles(3, {{"a", 20}});
    EXPECT_EQ(h.notices.size(), 3u);
    h.app.settings.alert.enabled = true;
    h.Cycles(1, {{"a", 20}, {"b", 20}});
    EXPECT_EQ(h.notices.back(), (std::vector<std::string>{"up:b:3000"}));
    // Each cycle's downs went to the route check together, also the one while
    // notifications were off.
    EXPECT_EQ(h.downs, (std::vector<std::string>{"a+b", "b"}));
}

// A power message holds alerts for 30 s: a target lost over it and back is
// never told; one still down when the hold ends is told once, with its time
// from its first lost sample, and gets no route check (a waking network is
// no route to diagnose). Good news is told during the hold.
TEST(Monitor, APowerMessageHoldsBadNewsForHalfAMinute) {
    AlertHarness h({Target{u"A", "a"}, Target{u"B", "b"}});
    h.Cycles(2, {{"a", 20}, {"b", 20}});
    h.app.power_hold_requested = true;
    h.Cycles(10, {});  // both lost for 10 s
    h.Cycles(5, {{"a", 20}});  // A is back within the hold
    EXPECT_EQ(h.notices, Notices{});
    h.Cycles(15, {{"a", 20}});  // the hold ends with B still down: told once
    h.Cycles(5, {{"a", 20}});
    EXPECT_EQ(h.notices, (Notices{{"down:b"}}));
    EXPECT_EQ(h.downs, std::vector<std::string>{});
    h.Cycles(1, {{"a", 20}, {"b", 20}});
    EXPECT_EQ(h.notices, (Notices{{"down:b"}, {"up:b:35000"}}));
    // After the hold, a new down is told and checked as always.
    h.Cycles(3, {{"b", 20}});
    EXPECT_EQ(h.notices.back(), std::vector<std::string>{"down:a"});
    EXPECT_EQ(h.downs, std::vector<std::string>{"a"});
}

// A round that starts more than 10 s late by the wall clock followed a sleep
// whose message never came (or a frozen process): the same hold. A round
// that is late by less, or overran its interval, is no sleep.
TEST(Monitor, ALateRoundHoldsBadNewsToo) {
    for (const int64_t late_ms : {9000, 20000}) {
        SCOPED_TRACE(late_ms);
        AlertHarness h({Target{u"A", "a"}});
        h.Cycles(2, {{"a", 20}});
        h.clock.Advance(milliseconds(late_ms));  // the process did not run meanwhile
        h.Cycles(6, {});
        EXPECT_EQ(h.notices, late_ms > kLateRoundMs ? Notices{} : Notices{{"down:a"}});
    }
}

// Paused from the tray or in alert_quiet: nothing is told or sent, the states
// are followed, and when it ends what changed and still holds is told once.
TEST(Monitor, PauseAndQuietHoursKeepTheNewsUntilTheyEnd) {
    AlertHarness h({Target{u"A", "a"}, Target{u"B", "b"}});
    std::vector<std::string> sent;
    h.ctx.hooks.send = [&sent](const std::vector<AlertEvent>& events, const std::vector<Target>& targets,
                               const std::vector<TargetStatus>& rows) {
        for (const AlertEvent& e : events) sent.push_back(targets[e.target].host);
        EXPECT_FALSE(rows.empty());
    };
    h.Cycles(2, {{"a", 20}, {"b", 20}});
    const auto since_epoch = std::chrono::duration_cast<milliseconds>(h.clock.Now().time_since_epoch());
    h.app.pause_until_ms = kUnixBaseMs + since_epoch.count() + 20000;
    h.Cycles(4, {{"b", 20}});            // A down, paused
    h.Cycles(4, {{"a", 20}});            // A back, B down
    EXPECT_EQ(h.notices, Notices{});
    EXPECT_EQ(sent, std::vector<std::string>{});
    h.Cycles(11, {{"a", 20}});
    EXPECT_EQ(h.notices, Notices{});
    h.Cycles(2, {{"a", 20}});  // the pause ends: A's latest change (back up) and B's down, once
    EXPECT_EQ(h.notices, (Notices{{"up:a:4000", "down:b"}}));
    EXPECT_EQ(sent, (std::vector<std::string>{"a", "b"}));

    // Quiet hours by the local time of the round (14:05): a span of the
    // afternoon and one over midnight.
    for (const auto& [from, to] : {std::pair{14 * 60, 14 * 60 + 10}, std::pair{23 * 60, 14 * 60 + 6}}) {
        SCOPED_TRACE(from);
        AlertHarness q({Target{u"A", "a"}});
        q.app.settings.alert.quiet_from_minute = from;
        q.app.settings.alert.quiet_to_minute = to;
        q.Cycles(1, {{"a", 20}});
        q.Cycles(4, {});
        EXPECT_EQ(q.notices, Notices{});
        q.app.settings.alert.quiet_from_minute = -1;
        q.Cycles(1, {});
        EXPECT_EQ(q.notices, (Notices{{"down:a"}}));
    }
}

// The chat channels get every change whether the tray's notifications are on or off.
TEST(Monitor, ChannelsGetTheNewsWhileTrayNoticesAreOff) {
    AlertHarness h({Target{u"A", "a"}});
    std::vector<size_t> sent;
    h.ctx.hooks.send = [&sent](const std::vector<AlertEvent>& events, const std::vector<Target>&,
                               const std::vector<TargetStatus>& rows) {
        sent.push_back(events.size());
        EXPECT_EQ(rows.size(), 1u);
    };
    h.app.settings.alert.enabled = false;
    h.Cycles(1, {{"a", 20}});
    h.Cycles(3, {});
    EXPECT_EQ(h.notices, Notices{});
    EXPECT_EQ(sent, std::vector<size_t>{1});
}

// One sample can end slowness and loss at once: both changes go into that
// cycle's notification.
TEST(Monitor, EveryChangeOfOneSampleIsTold) {
    AlertHarness h({Target{u"A", "a"}});  // warning at 120 ms
    h.Cycles(5, {{"a", 150}});            // slow
    h.Cycles(1, {});
    h.Cycles(69, {{"a", 150}});  // the 20th sample: one lost in 20 is lossy
    h.Cycles(5, {{"a", 20}});    // the 80th: five fast in a row, and a window after the lossy none lost
    EXPECT_EQ(h.notices, (Notices{{"slow:a"}, {"lossy:a"}, {"normal:a", "loss normal:a"}}));
}

TEST(Monitor, AReloadKeepsTheCountsOfTargetsThatStayAndEndsRemovedOnesSilently) {
    AlertHarness h({});
    h.StartFromConfig("interval_ms = 1000\nenable_log = false\ntarget = A|a\ntarget = B|b\n");
    h.Cycles(1, {{"a", 20}, {"b", 20}});
    h.Cycles(3, {{"a", 20}});  // B down
    h.Cycles(2, {});           // A two losses into its run
    ASSERT_EQ(h.notices, (Notices{{"down:b"}}));

    // B removed while down, a new target C, another interval: A's third loss
    // is its down, B is never told back up.
    test::WriteBytes(h.app.config_path, "interval_ms = 500\nenable_log = false\ntarget = C|c\ntarget = A|a\n");
    h.app.reload_requested = true;
    h.Cycles(1, {{"c", 20}});
    h.Cycles(1, {{"a", 20}, {"b", 20}, {"c", 20}});
    EXPECT_EQ(h.notices, (Notices{{"down:b"}, {"down:a"}, {"up:a:3000"}}));
}

// The metrics' copy of each round: counters over answered and lost rounds, the
// alert rule's up, the round's times and the interval in force, after the draw.
TEST(Monitor, EachRoundPublishesItsCountsAfterTheDraw) {
    AlertHarness h({Target{u"A", "a"}, Target{u"B", "b"}});
    h.app.settings.interval_ms = 1000;
    const int64_t start_ms = h.ctx.hooks.unix_now_ms();
    h.Cycles(2, {{"a", 20}, {"b", 7}});
    h.Cycles(2, {{"b", 7}});
    ASSERT_EQ(h.snapshots.size(), 4u);
    EXPECT_EQ(h.draws_at_publish, 4);
    const MetricsSnapshot& s = *h.snapshots.back();
    EXPECT_EQ(s.version, std::string(kVersion));
    EXPECT_EQ(s.start_time_ms, start_ms);
    EXPECT_EQ(s.last_round_end_ms, start_ms + 3000);  // the fourth round's probes end three sleeps later
    EXPECT_EQ(s.interval_ms, 1000);
    const TargetMetrics* a = h.Published("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->counters.probes, 4u);
    EXPECT_EQ(a->counters.lost, 2u);
    EXPECT_EQ(a->counters.rtt.sum_ms, 40);
    EXPECT_EQ(a->counters.rtt.counts[4], 2u);  // the 20 ms bucket
    EXPECT_EQ(a->last_ms, -1);
    EXPECT_TRUE(a->up) << "two lost rounds are not yet alert_lost (3)";
    EXPECT_EQ(h.Published("b")->counters.probes, 4u);
    EXPECT_EQ(h.Published("b")->counters.lost, 0u);

    h.Cycles(1, {{"b", 7}});
    EXPECT_FALSE(h.Published("a")->up);
    EXPECT_TRUE(h.Published("b")->up);
    h.Cycles(1, {{"a", 20}, {"b", 7}});
    EXPECT_TRUE(h.Published("a")->up);
    EXPECT_EQ(h.Published("a")->counters.probes, 6u);
    EXPECT_EQ(h.Published("a")->counters.lost, 3u);
}

// A reload keeps the counters of a target whose label and host stay, wherever
// its line moved; a removed target's are gone, a new one starts at zero, and
// of two lines naming the same target only one takes the old counts.
TEST(Monitor, AReloadCarriesTheCountersOfTargetsThatStay) {
    AlertHarness h({});
    h.StartFromConfig("interval_ms = 1000\nenable_log = false\ntarget = A|a\ntarget = B|b\ntarget = D|d\n");
    h.Cycles(1, {{"a", 20}, {"b", 20}, {"d", 5}});
    h.Cycles(1, {{"b", 20}, {"d", 5}});

    test::WriteBytes(h.app.config_path,
                     "interval_ms = 500\nenable_log = false\ntarget = C|c\ntarget = D|d\ntarget = A|a\n"
                     "target = D|d\n");
    h.app.reload_requested = true;
    h.Cycles(1, {{"a", 20}, {"c", 20}, {"d", 5}});
    const MetricsSnapshot& s = *h.snapshots.back();
    EXPECT_EQ(s.interval_ms, 500);
    std::vector<std::tuple<std::string, uint64_t, uint64_t>> got;
    for (const TargetMetrics& t : s.targets) got.emplace_back(t.host, t.counters.probes, t.counters.lost);
    EXPECT_EQ(got, (std::vector<std::tuple<std::string, uint64_t, uint64_t>>{
                       {"c", 1, 0}, {"d", 3, 0}, {"a", 3, 1}, {"d", 1, 0}}));
}

}  // namespace
}  // namespace morvane
