// Looking back from the day chart: past days of the last 30 get pages linked
// to their neighbours and the overview, their numbers are kept in summaries
// and used until a day file changes, and a damaged summary or a day that
// could not be read in full is never trusted.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "report/day_report.h"
#include "report/day_summary_file.h"
#include "report/history.h"
#include "test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr WallTime kToday{2024, 5, 1, 21, 0, 5, 0};

std::string Row(const std::string& day, int hour, int rtt) {
    char row[96];
    std::snprintf(row, sizeof row, "%s %02d:00:00.000,Gateway,127.0.0.1,%d,%s\n", day.c_str(), hour, rtt,
                  rtt < 0 ? "TIMEOUT" : "OK");
    return row;
}

struct Rig {
    test::TempDir dir;
    AppState app;
    ResultLog log;
    fs::path logs = dir.path() / "logs";
    Rig() {
        app.settings.targets = {{u"Gateway", "127.0.0.1", 120}};
        log.Configure(true, logs.string());
    }
    fs::path Csv(const std::string& day) const { return logs / "Gateway" / (day + ".csv"); }
    fs::path Page(const std::string& day) const { return logs / ("report-" + day + ".html"); }
    fs::path Summary(const std::string& day) const { return logs / ("report-" + day + ".summary"); }
    // A day of `rows` hours from midnight, each answered in `rtt` ms.
    void WriteDay(const std::string& day, int rows, int rtt) const {
        fs::create_directories(logs / "Gateway");
        std::string text = "timestamp,label,host,rtt_ms,status\n";
        for (int h = 0; h < rows; ++h) text += Row(day, h, rtt);
        test::WriteBytes(Csv(day), text);
    }
    std::string Run() { return WriteDayReport(app, log, kToday); }
    std::string PageText(const std::string& day) const { return test::ReadBytes(Page(day)); }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(AddDays, CalendarSteps) {
    const struct {
        const char* day;
        int32_t delta;
        const char* expected;
    } cases[] = {
        {"2024-03-01", -1, "2024-02-29"}, {"2023-03-01", -1, "2023-02-28"}, {"2024-12-31", 1, "2025-01-01"},
        {"2024-05-01", -29, "2024-04-02"}, {"2000-02-28", 1, "2000-02-29"}, {"1900-02-28", 1, "1900-03-01"},
        {"2024-5-01", 0, ""},              {"2024-13-01", 0, ""},           {"abcd-ef-gh", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(AddDays(c.day, c.delta), c.expected);
    }
}

TEST(History, PastDaysOfTheLast30GetPagesLinkedToTheirNeighbours) {
    Rig rig;
    rig.WriteDay("2024-04-01", 3, 10);  // 30 days back: outside the window
    rig.WriteDay("2024-04-02", 3, 10);  // 29 days back: the oldest inside
    rig.WriteDay("2024-04-28", 3, 10);
    rig.WriteDay("2024-04-30", 3, 10);  // 04-29 has no logs
    rig.log.Append({"2024-05-01", "2024-05-01 20:00:00.000"}, u"Gateway", "127.0.0.1", 12);
    ASSERT_EQ(rig.Run(), rig.Page("2024-05-01").string());

    EXPECT_FALSE(fs::exists(rig.Page("2024-04-01")));
    EXPECT_FALSE(fs::exists(rig.Page("2024-04-29")));
    const std::string oldest = rig.PageText("2024-04-02");
    EXPECT_FALSE(Has(oldest, "id=\"prev-day\""));
    EXPECT_TRUE(Has(oldest, "<a id=\"next-day\" href=\"report-2024-04-28.html\">"));
    const std::string middle = rig.PageText("2024-04-28");
    EXPECT_TRUE(Has(middle, "<a id=\"prev-day\" href=\"report-2024-04-02.html\">"));
    EXPECT_TRUE(Has(middle, "<a id=\"next-day\" href=\"report-2024-04-30.html\">"));
    EXPECT_TRUE(Has(middle, "<a id=\"overview\" href=\"report-overview.html\">"));
    EXPECT_TRUE(Has(middle, "data-stat=\"samples\">3<"));
    const std::string today = rig.PageText("2024-05-01");
    EXPECT_TRUE(Has(today, "<a id=\"prev-day\" href=\"report-2024-04-30.html\">"));
    EXPECT_FALSE(Has(today, "id=\"next-day\""));

    // Summaries for the past days only, never a folder (every folder is read as a label).
    EXPECT_TRUE(fs::is_regular_file(rig.Summary("2024-04-28")));
    EXPECT_FALSE(fs::exists(rig.Summary("2024-05-01")));
    const std::string overview = test::ReadBytes(rig.logs / "report-overview.html");
    EXPECT_TRUE(Has(overview, "<a href=\"report-2024-04-02.html\">"));
    EXPECT_TRUE(Has(overview, "<a href=\"report-2024-05-01.html\">"));
    EXPECT_FALSE(Has(overview, "2024-04-01"));
    EXPECT_FALSE(Has(overview, "<a href=\"report-2024-04-29.html\">"));
    EXPECT_TRUE(Has(overview, "<tr data-day=\"2024-04-29\">"));

    // A new day with logs: yesterday's page gets its link forward.
    rig.WriteDay("2024-04-29", 2, 10);
    rig.Run();
    EXPECT_TRUE(Has(rig.PageText("2024-04-28"), "<a id=\"next-day\" href=\"report-2024-04-29.html\">"));
    EXPECT_TRUE(Has(rig.PageText("2024-04-29"), "<a id=\"prev-day\" href=\"report-2024-04-28.html\">"));
}

TEST(History, KeptNumbersServeUntilADayFileChanges) {
    Rig rig;
    rig.WriteDay("2024-04-30", 4, 10);
    // A whole second, which every file system and runtime can set back exactly.
    const auto written = std::chrono::floor<std::chrono::seconds>(fs::last_write_time(rig.Csv("2024-04-30"))) -
                         std::chrono::seconds(60);
    fs::last_write_time(rig.Csv("2024-04-30"), written);
    rig.Run();
    ASSERT_TRUE(Has(rig.PageText("2024-04-30"), "data-stat=\"samples\">4<"));
    const std::string kept = test::ReadBytes(rig.Summary("2024-04-30"));

    // The same size and write time: the summary is trusted, so even a page
    // made again shows the numbers it holds, not the file's new bytes.
    std::string text = test::ReadBytes(rig.Csv("2024-04-30"));
    text.replace(text.find(",10,OK"), 6, ",90,OK");
    test::WriteBytes(rig.Csv("2024-04-30"), text);
    fs::last_write_time(rig.Csv("2024-04-30"), written);
    fs::remove(rig.Page("2024-04-30"));
    rig.Run();
    EXPECT_TRUE(Has(rig.PageText("2024-04-30"), "data-stat=\"spread\">10 / 10 / 10 / 10 / 10 ms<"));
    EXPECT_EQ(test::ReadBytes(rig.Summary("2024-04-30")), kept);

    // Another write time, same size: read again.
    fs::last_write_time(rig.Csv("2024-04-30"), written + std::chrono::seconds(5));
    rig.Run();
    EXPECT_TRUE(Has(rig.PageText("2024-04-30"), "data-stat=\"spread\">10 / 10 / 90 / 90 / 90 ms<"));

    // Another size: read again.
    test::WriteBytes(rig.Csv("2024-04-30"), text + Row("2024-04-30", 10, 30));
    fs::last_write_time(rig.Csv("2024-04-30"), written + std::chrono::seconds(5));
    rig.Run();
    EXPECT_TRUE(Has(rig.PageText("2024-04-30"), "data-stat=\"samples\">5<"));

    // Another threshold: the kept numbers were made for other targets.
    rig.app.settings.targets[0].warn_ms = 20;
    rig.Run();
    EXPECT_TRUE(Has(rig.PageText("2024-04-30"), "at or above 20 ms"));
    DaySummaryFile back;
    ASSERT_TRUE(DecodeDaySummary(test::ReadBytes(rig.Summary("2024-04-30")), back));
    EXPECT_EQ(back.sections.at(0).summary.samples, 5u);
    EXPECT_EQ(back.sections.at(0).warn_ms, 20);
}

// Each day page links that day's route checks by their times; a route check
// written after a past day's page makes that page out of date.
TEST(History, DayPagesListTheirRouteChecks) {
    Rig rig;
    rig.WriteDay("2024-04-30", 3, 10);
    const auto written = std::chrono::floor<std::chrono::seconds>(fs::last_write_time(rig.Csv("2024-04-30"))) -
                         std::chrono::seconds(60);
    fs::last_write_time(rig.Csv("2024-04-30"), written);
    test::WriteBytes((rig.logs / "route-2024-05-01-101500.html").string(), "<html></html>");
    rig.Run();
    EXPECT_FALSE(Has(rig.PageText("2024-04-30"), "class=\"routes\""));
    EXPECT_TRUE(Has(rig.PageText("2024-05-01"),
                    "<p class=\"routes\">Route checks: <a class=\"route\" href=\"route-2024-05-01-101500.html\">10:15:00</a></p>"));

    // A check after a down of 04-30, made after that day's page; and names that are no route page.
    const fs::path late = rig.logs / "route-2024-04-30-235958-Gate_1.html";
    test::WriteBytes(late.string(), "<html></html>");
    fs::last_write_time(late, fs::last_write_time(rig.Page("2024-04-30")) + std::chrono::seconds(5));
    test::WriteBytes((rig.logs / "route-2024-04-30-120000.html.txt").string(), "x");
    fs::create_directories(rig.logs / "route-2024-04-30-130000.html");
    rig.Run();
    EXPECT_TRUE(Has(rig.PageText("2024-04-30"), "<p class=\"routes\">Route checks: <a class=\"route\" "
                                                "href=\"route-2024-04-30-235958-Gate_1.html\">23:59:58</a> (Gate_1)</p>"));
}

TEST(History, DamagedOrForeignSummaryIsMadeAgain) {
    Rig rig;
    rig.WriteDay("2024-04-30", 4, 10);
    rig.Run();
    const std::string good = test::ReadBytes(rig.Summary("2024-04-30"));
    for (const std::string& bad : {good.substr(0, good.size() / 2), std::string("morvane-day-summary\t1\n"),
                                   std::string("\xff\xfe garbage")}) {
        test::WriteBytes(rig.Summary("2024-04-30"), bad);
        fs::remove(rig.Page("2024-04-30"));
        rig.Run();
        EXPECT_EQ(test::ReadBytes(rig.Summary("2024-04-30")), good);
        EXPECT_TRUE(Has(rig.PageText("2024-04-30"), "data-stat=\"samples\">4<"));
    }
}

TEST(History, ADayReadOnlyInPartIsShownButNotKept) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file whose reads fail: /proc/self/mem natively";
#else
    Rig rig;
    fs::create_directories(rig.logs / "Gateway");
    // Opens as a regular file, and its first read fails.
    fs::create_symlink("/proc/self/mem", rig.Csv("2024-04-30"));
    rig.Run();
    EXPECT_TRUE(Has(rig.PageText("2024-04-30"), "id=\"unreadable-files\""));
    EXPECT_FALSE(fs::exists(rig.Summary("2024-04-30")));
#endif
}

TEST(History, NavigationIsEscapedAndRelative) {
    ReportPage page;
    page.day = "2024-05-01";
    page.prev_day = "x\"><script>";
    page.overview = false;
    const std::string html = BuildReportPage(page);
    EXPECT_TRUE(Has(html, "href=\"report-x&quot;&gt;&lt;script&gt;.html\""));
    EXPECT_FALSE(Has(html, "<script"));
    EXPECT_FALSE(Has(html, "report-overview.html"));
}

}  // namespace
}  // namespace morvane
