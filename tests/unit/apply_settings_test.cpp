// The shared state record's starting values and ApplySettings: fresh histories,
// the window size for the number of targets, and the result log's configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "config/config_file.h"
#include "log/result_log.h"
#include "monitor/apply_settings.h"
#include "state/settings_in_force.h"
#include "test_support.h"

namespace morvane {
namespace {

std::vector<Target> Targets(size_t n) {
    std::vector<Target> targets;
    for (size_t i = 0; i < n; ++i) targets.push_back(Target{u"T", "127.0.0.1"});
    return targets;
}

TEST(AppState, StartsEmptyWithThePlaceholderSize) {
    AppState app;
    EXPECT_TRUE(app.config_path.empty());
    EXPECT_TRUE(app.exe_dir.empty());
    EXPECT_TRUE(app.settings.targets.empty());
    EXPECT_TRUE(app.histories.empty());
    EXPECT_FALSE(app.reload_requested.load());
    EXPECT_FALSE(app.click_through.load());
    EXPECT_EQ(app.tray_icon, nullptr);
    EXPECT_FALSE(app.tray_added);
    EXPECT_EQ(app.window_width, 320);
    EXPECT_EQ(app.window_height, 140);
    EXPECT_EQ(app.dpi.load(), 96);
}

TEST(AppState, ApplySettingsSizesTheWindowAndHistories) {
    struct Case {
        size_t targets;
        int32_t height;
    };
    for (const Case c : {Case{1, 64}, Case{3, 136}, Case{4, 172}}) {
        SCOPED_TRACE(c.targets);
        AppState app;
        ResultLog log;
        app.settings.enable_log = false;
        app.settings.targets = Targets(c.targets);
        ApplySettings(app, log);
        EXPECT_EQ(app.window_width, 320);
        EXPECT_EQ(app.window_height, c.height);
        ASSERT_EQ(app.histories.size(), c.targets);
        for (const auto& h : app.histories) {
            EXPECT_EQ(h->count, 0u);
            EXPECT_EQ(h->head, 0u);
            EXPECT_EQ(h->capacity, kHistoryCapacity);
            for (int32_t v : h->samples) EXPECT_EQ(v, -1);
        }
    }
}

// The size follows the panel's dpi: every band scaled and rounded on its own.
TEST(AppState, ApplySettingsSizesTheWindowForTheDpi) {
    struct Case {
        int32_t dpi;
        size_t targets;
        int32_t width, height;
    } cases[] = {
        {96, 2, 320, 100},   {120, 2, 400, 125},  {144, 1, 480, 96},  {144, 3, 480, 204},
        {168, 2, 560, 175},  {192, 4, 640, 344},  {0, 1, 320, 64},
        {110, 3, 367, 155},  // 3 x 41 + 32: the whole 136 scaled would round to 156
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        AppState app;
        ResultLog log;
        app.settings.enable_log = false;
        app.settings.targets = Targets(c.targets);
        app.dpi.store(c.dpi);
        ApplySettings(app, log);
        EXPECT_EQ(app.window_width, c.width);
        EXPECT_EQ(app.window_height, c.height);
    }
}

TEST(AppState, ApplySettingsAgainDiscardsEverySample) {
    AppState app;
    ResultLog log;
    app.settings.enable_log = false;
    app.settings.targets = Targets(2);
    ApplySettings(app, log);
    for (const auto& h : app.histories) PushSample(*h, 12);

    ApplySettings(app, log);  // same settings
    ASSERT_EQ(app.histories.size(), 2u);
    for (const auto& h : app.histories) EXPECT_EQ(h->count, 0u);
}

TEST(AppState, ApplySettingsConfiguresTheLog) {
    test::TempDir dir;
    const std::string log_dir = dir.File("nested/logs");
    struct Case {
        bool enable;
        bool created;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.enable);
        AppState app;
        ResultLog log;
        app.exe_dir = "";  // a relative log_dir would be joined to it; this one is absolute
        app.settings.enable_log = c.enable;
        app.settings.log_dir = log_dir;
        app.settings.targets = Targets(1);
        ApplySettings(app, log);
        EXPECT_EQ(log.enabled, c.enable);
        EXPECT_EQ(log.directory, log_dir);
        EXPECT_EQ(std::filesystem::is_directory(log_dir), c.created);
    }
}

TEST(AppState, ApplySettingsJoinsARelativeLogDirToTheExeDir) {
    AppState app;
    ResultLog log;
    app.exe_dir = "base";
    app.settings.enable_log = false;  // nothing is created
    app.settings.log_dir = "logs";
    ApplySettings(app, log);
#ifdef _WIN32
    EXPECT_EQ(log.directory, "base\\logs");
#else
    EXPECT_EQ(log.directory, "base/logs");
#endif
}

// The tray's switch through the shared state, with a real config.ini: a saved
// choice is the file's from then on; a refused one holds over reloads until
// the user edits the file's own value.
TEST(AppState, TheNotificationSwitchAndTheFileTakeTurns) {
    namespace fs = std::filesystem;
    for (const bool read_only : {false, true}) {
        SCOPED_TRACE(read_only);
        test::TempDir dir;
        AppState app;
        app.config_path = dir.File("config.ini");
        const std::string text = "interval_ms = 700\r\ntarget = Mine|127.0.0.1\r\n";
        test::WriteBytes(app.config_path, text);
        const auto reload = [&app] { TakeSettings(app, LoadSettings(app.config_path)); };
        const auto set_writable = [&app](bool yes) {
            fs::permissions(app.config_path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            yes ? fs::perm_options::add : fs::perm_options::remove);
        };
        reload();
        EXPECT_TRUE(app.settings.alert.enabled);
        set_writable(!read_only);

        EXPECT_EQ(SwitchAlerts(app, false), !read_only);
        EXPECT_FALSE(app.settings.alert.enabled);
        EXPECT_EQ(test::ReadBytes(app.config_path), read_only ? text : text + "alert = off\r\n");
        reload();
        EXPECT_FALSE(app.settings.alert.enabled);
        EXPECT_EQ(app.settings.interval_ms, 700);

        // The user's own edit of the line: the file decides again.
        set_writable(true);
        test::WriteBytes(app.config_path, text + "alert = off\r\n");
        reload();
        EXPECT_FALSE(app.settings.alert.enabled);
        test::WriteBytes(app.config_path, text + "alert = yes\r\n");
        reload();
        EXPECT_TRUE(app.settings.alert.enabled);
    }
}

}  // namespace
}  // namespace morvane
