// The monitor cycle keeps log_keep_days on a real log folder: nothing goes
// while the key is absent, a reload that sets it cleans at once, an ordinary
// cycle never walks the folder, and the first cycle of a new day cleans again
// without touching the day the log has open.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "config/config_file.h"
#include "monitor/apply_settings.h"
#include "monitor/monitor.h"
#include "state/settings_in_force.h"
#include "test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

struct Harness {
    test::TempDir dir;
    std::atomic<bool> running{true};
    AppState app;
    ResultLog log;
    WallTime wall{2024, 3, 10, 9, 0, 0, 0};
    MonitorContext ctx{running, app, log, {}};

    Harness() {
        app.config_path = dir.File("config.ini");
        ctx.hooks = RealClockHooks();
        ctx.hooks.probe = [](const std::string&, int32_t) { return 5; };
        ctx.hooks.sleep_until = [](std::chrono::steady_clock::time_point) {};
        ctx.hooks.wall_now = [this] { return wall; };
    }
    fs::path Logs() const { return dir.path() / "logs"; }
    void WriteConfig(const std::string& extra) {
        test::WriteBytes(app.config_path, "log_dir = " + Logs().string() + "\ntarget = T|127.0.0.1\n" + extra);
    }
    void Start() {
        TakeSettings(app, LoadSettings(app.config_path));
        ApplySettings(app, log);
    }
    void Plant(const char* name) {
        test::WriteBytes(Logs() / "A" / name, "timestamp,label,host,rtt_ms,status\n2024-01-01 00:00:00.000,A,h,1,OK\n");
    }
    std::set<std::string> Names(const char* folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Logs() / folder)) names.insert(entry.path().filename().string());
        return names;
    }
};

TEST(MonitorKeepDays, CleansAtStartReloadAndNewDayOnly) {
    Harness h;
    fs::create_directories(h.Logs() / "A");
    for (const char* name : {"2024-03-01.csv", "2024-03-07.csv", "2024-03-08.csv"}) h.Plant(name);
    h.WriteConfig("");
    h.Start();

    RunMonitorCycle(h.ctx);  // no key: every day stays
    EXPECT_EQ(h.Names("A"), (std::set<std::string>{"2024-03-01.csv", "2024-03-07.csv", "2024-03-08.csv"}));

    h.WriteConfig("log_keep_days = 2\n");
    h.app.reload_requested.store(true);
    RunMonitorCycle(h.ctx);  // the reload sets 2 days: 03-08 is the oldest that stays
    EXPECT_EQ(h.Names("A"), std::set<std::string>{"2024-03-08.csv"});

    h.Plant("2024-03-05.csv");
    RunMonitorCycle(h.ctx);  // same day, same settings: the folder is not walked
    EXPECT_EQ(h.Names("A"), (std::set<std::string>{"2024-03-05.csv", "2024-03-08.csv"}));

    h.wall = WallTime{2024, 3, 11, 0, 0, 1, 0};
    RunMonitorCycle(h.ctx);  // after midnight: 03-09 is the oldest that stays
    EXPECT_FALSE(fs::exists(h.Logs() / "A"));  // held only old days
    EXPECT_EQ(h.Names("T"), (std::set<std::string>{"2024-03-10.csv", "2024-03-11.csv"}));
    h.log.CloseAll();
    EXPECT_EQ(test::ReadBytes(h.Logs() / "T/2024-03-10.csv").find("2024-03-10 09:00:00.000,T,127.0.0.1,5,OK\n"), 35u);
}

}  // namespace
}  // namespace morvane
