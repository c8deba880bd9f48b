// The route checks' threads against a fake tracer: the tray's check writes its
// page into the log folder and opens it, one at a time; the check after a down
// is held to one per target per five minutes, keeps its page under the label's
// folder name and tells where the loss begins only while notifications are on;
// stopping cancels a trace in progress and writes nothing.
#include "report/route_checks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/utf.h"
#include "route_trace_maker.h"
#include "test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A router at hop 1 that drops what it forwards: the target is lost from hop 2.
RouteTrace DroppedAfterRouter(const Target& target, int32_t rounds) {
    RouteTrace trace = test::MakeTrace(Utf16ToUtf8(target.label), "198.18.9.9",
                                       {{std::string(static_cast<size_t>(rounds), 'x'), {"198.18.1.1"}, 10, {}},
                                        {std::string(static_cast<size_t>(rounds), '.'), {}, 10, {}}});
    trace.host = target.host;
    return trace;
}

struct Fixture {
    test::TempDir dir;
    AppState app;
    ResultLog log;
    std::mutex mutex;
    std::condition_variable changed;
    bool release = true;  // the fake tracer returns at once unless this is false
    std::vector<int32_t> rounds_asked;
    std::vector<std::string> opened;
    std::vector<std::u16string> told;
    RouteCheckHooks hooks;

    Fixture() {
        app.settings.targets = {Target{u"Web/1", "198.18.9.9"}, Target{u"DNS", "198.18.9.8"}};
        log.Configure(true, (dir.path() / "logs").string());
        hooks.trace = [this](const std::vector<Target>& targets, int32_t rounds, const std::atomic<bool>& cancel) {
            std::unique_lock<std::mutex> lock(mutex);
            rounds_asked.push_back(rounds);
            changed.notify_all();
            // Cancelling rings no bell here: look again every few milliseconds.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!release && !cancel.load() && std::chrono::steady_clock::now() < deadline) {
                changed.wait_for(lock, std::chrono::milliseconds(5));
            }
            std::vector<RouteTrace> traces;
            for (const Target& t : targets) traces.push_back(DroppedAfterRouter(t, rounds));
            return traces;
        };
        hooks.wall_now = [] { return WallTime{2024, 5, 1, 10, 15, 7, 0}; };
        hooks.open_page = [this](const std::string& page) {
            std::lock_guard<std::mutex> lock(mutex);
            opened.push_back(page);
            changed.notify_all();
        };
        hooks.tell = [this](const std::u16string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            told.push_back(line);
            changed.notify_all();
        };
    }
    template <typename Done>
    bool WaitFor(Done done) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), done);
    }
    fs::path Logs() const { return dir.path() / "logs"; }
};

TEST(RouteChecks, TheTrayCheckWritesItsPageAndOpensItOneAtATime) {
    Fixture f;
    f.release = false;
    RouteChecks checks(f.app, f.log, f.hooks);
    ASSERT_TRUE(checks.StartTrayCheck());
    ASSERT_TRUE(f.WaitFor([&] { return f.rounds_asked.size() == 1; }));
    EXPECT_FALSE(checks.StartTrayCheck());  // still tracing
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        f.release = true;
    }
    f.changed.notify_all();
    ASSERT_TRUE(f.WaitFor([&] { return f.opened.size() == 1; }));
    const fs::path page = f.Logs() / "route-2024-05-01-101507.html";
    EXPECT_EQ(f.opened[0], page.string());
    const std::string html = test::ReadBytes(page.string());
    EXPECT_NE(html.find("Web/1"), std::string::npos);
    EXPECT_NE(html.find("DNS"), std::string::npos);
    EXPECT_EQ(f.rounds_asked[0], kRouteRounds);
    checks.Stop();
    EXPECT_TRUE(f.told.empty());
}

TEST(RouteChecks, AfterADownOneCheckPerTargetPerFiveMinutesToldWhileNotificationsAreOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        Fixture f;
        f.app.settings.alert.enabled = on;
        RouteChecks checks(f.app, f.log, f.hooks);
        const Target web = f.app.settings.targets[0];
        const Target dns = f.app.settings.targets[1];
        EXPECT_TRUE(checks.StartAfterDown(web, 1000));
        EXPECT_FALSE(checks.StartAfterDown(web, 1000 + kAfterDownSpacingMs - 1));
        EXPECT_TRUE(checks.StartAfterDown(dns, 2000));
        const fs::path web_page = f.Logs() / "route-2024-05-01-101507-Web_1.html";
        const fs::path dns_page = f.Logs() / "route-2024-05-01-101507-DNS.html";
        const auto written = [&] {
            return fs::exists(web_page) && fs::exists(dns_page) && f.told.size() == (on ? 2u : 0u);
        };
        for (int i = 0; i < 3000 && !written(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        checks.Stop();

        EXPECT_EQ(f.rounds_asked, (std::vector<int32_t>{kShortRouteRounds, kShortRouteRounds}));
        EXPECT_TRUE(fs::exists(web_page));
        EXPECT_TRUE(fs::exists(dns_page));
        EXPECT_TRUE(f.opened.empty());
        if (on) {
            ASSERT_EQ(f.told.size(), 2u);
            for (const std::u16string& line : f.told) EXPECT_NE(line.find(u"第 1 跳之后 (198.18.1.1)"), std::u16string::npos);
        } else {
            EXPECT_TRUE(f.told.empty());
        }
    }
    // The gate alone: five minutes later the same target may be checked again.
    AfterDownGate gate;
    const Target t{u"A", "198.18.0.1"};
    EXPECT_TRUE(gate.Allow(t, 0));
    EXPECT_FALSE(gate.Allow(t, kAfterDownSpacingMs - 1));
    EXPECT_TRUE(gate.Allow(t, kAfterDownSpacingMs));
    EXPECT_TRUE(gate.Allow(Target{u"A", "198.18.0.2"}, 1));  // another host, another target
}

TEST(RouteChecks, StoppingCancelsATraceInProgressAndWritesNothing) {
    Fixture f;
    f.release = false;
    RouteChecks checks(f.app, f.log, f.hooks);
    ASSERT_TRUE(checks.StartTrayCheck());
    ASSERT_TRUE(f.WaitFor([&] { return f.rounds_asked.size() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    checks.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    EXPECT_TRUE(f.opened.empty());
    EXPECT_FALSE(checks.StartTrayCheck());
    EXPECT_FALSE(checks.StartAfterDown(f.app.settings.targets[0], 0));
    EXPECT_FALSE(fs::exists(f.Logs()) && !fs::is_empty(f.Logs()));
}

}  // namespace
}  // namespace morvane
