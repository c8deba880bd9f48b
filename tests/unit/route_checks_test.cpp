// The route checks' threads against a fake tracer: the tray's check writes its
// page into the log folder and opens it, one at a time; the check after downs
// is held to one per target per five minutes, traces one round's downs
// together (and those that come meanwhile after it, together), keeps a page
// per target under the label's folder name and tells where the answers end in
// one call, only while notifications are on; stopping cancels a trace in
// progress and writes nothing.
#include "route/route_checks.h"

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
    std::vector<size_t> targets_asked;  // per trace call, how many targets
    std::vector<std::string> opened;
    std::vector<std::vector<DownTraceFinding>> told;
    RouteCheckHooks hooks;

    Fixture() {
        app.settings.targets = {Target{u"Web/1", "198.18.9.9"}, Target{u"DNS", "198.18.9.8"}};
        log.Configure(true, (dir.path() / "logs").string());
        hooks.trace = [this](const std::vector<Target>& targets, int32_t rounds, const std::atomic<bool>& cancel) {
            std::unique_lock<std::mutex> lock(mutex);
            rounds_asked.push_back(rounds);
            targets_asked.push_back(targets.size());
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
        hooks.tell = [this](const std::vector<DownTraceFinding>& findings) {
            std::lock_guard<std::mutex> lock(mutex);
            told.push_back(findings);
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

// The language in force when a check ends words its pages and its findings.
TEST(RouteChecks, PagesAndFindingsInTheLanguageInForce) {
    Fixture f;
    f.app.language.store(Language::kEn);
    RouteChecks checks(f.app, f.log, f.hooks);
    ASSERT_TRUE(checks.StartTrayCheck());
    ASSERT_TRUE(f.WaitFor([&] { return f.opened.size() == 1; }));
    EXPECT_NE(test::ReadBytes(f.opened[0]).find("<h1>Route check</h1>"), std::string::npos);
    ASSERT_TRUE(checks.StartAfterDowns({f.app.settings.targets[1]}, 1000));
    ASSERT_TRUE(f.WaitFor([&] { return f.told.size() == 1; }));
    checks.Stop();
    ASSERT_EQ(f.told[0].size(), 1u);
    EXPECT_EQ(f.told[0][0].detail, u"after hop 1 (198.18.1.1)");
    const std::string page = test::ReadBytes((f.Logs() / "route-2024-05-01-101507-DNS.html").string());
    EXPECT_NE(page.find("<p class=\"line\">loss starts at hop 2, after hop 1, 198.18.1.1</p>"), std::string::npos);
}

TEST(RouteChecks, OneRoundsDownsAreTracedAndToldTogetherWhileNotificationsAreOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        Fixture f;
        f.app.settings.alert.enabled = on;
        RouteChecks checks(f.app, f.log, f.hooks);
        const Target web = f.app.settings.targets[0];
        const Target dns = f.app.settings.targets[1];
        EXPECT_TRUE(checks.StartAfterDowns({web, dns}, 1000));
        EXPECT_FALSE(checks.StartAfterDowns({web}, 1000 + kAfterDownSpacingMs - 1));
        const fs::path web_page = f.Logs() / "route-2024-05-01-101507-Web_1.html";
        const fs::path dns_page = f.Logs() / "route-2024-05-01-101507-DNS.html";
        const auto written = [&] {
            return fs::exists(web_page) && fs::exists(dns_page) && f.told.size() == (on ? 1u : 0u);
        };
        for (int i = 0; i < 3000 && !written(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        checks.Stop();

        EXPECT_EQ(f.rounds_asked, (std::vector<int32_t>{kShortRouteRounds}));
        EXPECT_EQ(f.targets_asked, (std::vector<size_t>{2}));
        EXPECT_TRUE(fs::exists(web_page));
        EXPECT_TRUE(fs::exists(dns_page));
        EXPECT_TRUE(f.opened.empty());
        if (on) {
            ASSERT_EQ(f.told.size(), 1u);
            ASSERT_EQ(f.told[0].size(), 2u);
            EXPECT_EQ(f.told[0][0].label, u"Web/1");
            EXPECT_EQ(f.told[0][1].label, u"DNS");
            for (const DownTraceFinding& finding : f.told[0]) EXPECT_EQ(finding.detail, u"第 1 跳之后 (198.18.1.1)");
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

// A dozen downs in a row while a check runs: they wait, and go together.
TEST(RouteChecks, DownsDuringACheckAreTracedTogetherAfterIt) {
    Fixture f;
    f.release = false;
    RouteChecks checks(f.app, f.log, f.hooks);
    ASSERT_TRUE(checks.StartAfterDowns({Target{u"A", "198.18.0.1"}}, 0));
    ASSERT_TRUE(f.WaitFor([&] { return f.rounds_asked.size() == 1; }));
    for (int i = 0; i < 12; ++i) {
        // Appended, not a literal plus a temporary: mingw-w64 g++ 12 warns of overlapping copies there.
        std::u16string label = u"T";
        label += WidenAscii(std::to_string(i));
        std::string host = "198.18.1.";
        host += std::to_string(i);
        EXPECT_TRUE(checks.StartAfterDowns({Target{label, host}}, 0));
    }
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        f.release = true;
        f.changed.notify_all();
    }
    ASSERT_TRUE(f.WaitFor([&] { return f.told.size() == 2; }));
    checks.Stop();
    EXPECT_EQ(f.targets_asked, (std::vector<size_t>{1, 12}));
    EXPECT_EQ(f.told[1].size(), 12u);
}

// A label too long to fit a file name beside the route page's own words still
// gets its page, under a shortened name.
TEST(RouteChecks, ALongLabelsPageIsWrittenUnderAShortenedName) {
    Fixture f;
    const std::u16string label(240, u'x');
    const std::string part = RoutePageLabel(label);
    EXPECT_EQ(part.size(), 200u);  // with the page's words and its temporary's, a whole file name
    EXPECT_EQ(part.substr(0, 10), std::string(10, 'x'));
    EXPECT_NE(RoutePageLabel(label + u"y"), part);  // long labels alike at the start stay apart
    EXPECT_EQ(RoutePageLabel(u"DNS"), "DNS");
    RouteChecks checks(f.app, f.log, f.hooks);
    ASSERT_TRUE(checks.StartAfterDowns({Target{label, "198.18.0.1"}}, 0));
    const fs::path page = f.Logs() / RoutePageName(WallTime{2024, 5, 1, 10, 15, 7, 0}, part);
    for (int i = 0; i < 3000 && !fs::exists(page); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    checks.Stop();
    EXPECT_TRUE(fs::exists(page));
    EXPECT_EQ(page.filename().string().size(), 229u);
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
    EXPECT_FALSE(checks.StartAfterDowns({f.app.settings.targets[0]}, 0));
    EXPECT_FALSE(fs::exists(f.Logs()) && !fs::is_empty(f.Logs()));
}

}  // namespace
}  // namespace morvane
