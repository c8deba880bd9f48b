// Looking back from the day chart: past days of the last 30 get pages linked
// to their neighbours and the overview, their numbers are kept in summaries
// and used until a day file changes, and a damaged summary, one of an earlier
// version or a day that could not be read in full is never trusted. The
// overview has a row per label and host, with each row in the hour of its stamp.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "report/day_detail.h"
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

// The samples a page of one section holds for its detail view; none when it holds none.
std::vector<DaySample> SamplesOnPage(const std::string& page) {
    const std::vector<std::string> times = test::PageDataBlocks(page, test::kTimesOpening);
    const std::vector<std::string> blocks = test::PageDataBlocks(page, test::kSamplesOpening);
    std::vector<DaySample> back;
    if (times.size() != 1 || blocks.size() != 1 || !DecodeDayDetail(times[0], blocks[0], back)) return {};
    return back;
}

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
    EXPECT_TRUE(Has(rig.PageText("2024-04-30"), "延迟达到或超过 20 ms"));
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
                    "<p class=\"routes\">路由诊断： <a class=\"route\" href=\"route-2024-05-01-101500.html\">10:15:00</a></p>"));

    // A check after a down of 04-30, made after that day's page; and names that are no route page.
    const fs::path late = rig.logs / "route-2024-04-30-235958-Gate_1.html";
    test::WriteBytes(late.string(), "<html></html>");
    fs::last_write_time(late, fs::last_write_time(rig.Page("2024-04-30")) + std::chrono::seconds(5));
    test::WriteBytes((rig.logs / "route-2024-04-30-120000.html.txt").string(), "x");
    fs::create_directories(rig.logs / "route-2024-04-30-130000.html");
    rig.Run();
    EXPECT_TRUE(Has(rig.PageText("2024-04-30"), "<p class=\"routes\">路由诊断： <a class=\"route\" "
                                                "href=\"route-2024-04-30-235958-Gate_1.html\">23:59:58</a> (Gate_1)</p>"));
}

// A reload to another language: the next chart writes every page in it, the
// past days' too, from the numbers kept; their summaries only note the new
// language of their page.
TEST(History, PastPagesFollowTheLanguageInForce) {
    Rig rig;
    rig.WriteDay("2024-04-30", 3, 10);
    rig.Run();
    ASSERT_TRUE(Has(rig.PageText("2024-04-30"), "<h1>每日图表 <span id=\"day\">2024-04-30</span></h1>"));
    DaySummaryFile zh;
    ASSERT_TRUE(DecodeDaySummary(test::ReadBytes(rig.Summary("2024-04-30")), zh));
    EXPECT_EQ(zh.page_language, "zh-CN");

    rig.app.settings.language = Language::kEn;
    rig.Run();
    EXPECT_TRUE(Has(rig.PageText("2024-04-30"), "<h1>Day report <span id=\"day\">2024-04-30</span></h1>"));
    EXPECT_TRUE(Has(rig.PageText("2024-05-01"), "<h1>Day report <span id=\"day\">2024-05-01</span></h1>"));
    EXPECT_TRUE(Has(test::ReadBytes(rig.logs / "report-overview.html"), "<h1>The last 30 days</h1>"));
    DaySummaryFile en;
    ASSERT_TRUE(DecodeDaySummary(test::ReadBytes(rig.Summary("2024-04-30")), en));
    EXPECT_EQ(en.page_language, "en");
    en.page_language = zh.page_language;
    EXPECT_TRUE(en == zh);
    // Written again from its summary, the page still holds every sample of the day.
    const std::vector<DaySample> back = SamplesOnPage(rig.PageText("2024-04-30"));
    ASSERT_EQ(back.size(), 3u);
    for (int h = 0; h < 3; ++h) {
        EXPECT_EQ(back[h].ms_of_day, h * 3'600'000);
        EXPECT_EQ(back[h].rtt_ms, 10);
    }
}

// A past day's samples are read only to write its page again: a current page
// needs none, and samples that are missing or not the ones the summary names
// make the day read again from its files.
TEST(History, ThePastDaysSamplesAreReadOnlyToWriteItsPageAgain) {
    Rig rig;
    rig.WriteDay("2024-04-30", 3, 10);
    rig.Run();
    const fs::path samples = rig.logs / "report-2024-04-30.samples";
    const std::string first = test::ReadBytes(samples);
    ASSERT_FALSE(first.empty());
    const std::string page = rig.PageText("2024-04-30");

    fs::remove(samples);
    rig.Run();  // nothing changed: the page stands, without its samples file
    EXPECT_FALSE(fs::exists(samples));
    EXPECT_EQ(rig.PageText("2024-04-30"), page);

    for (const std::string damage : {"", "cut"}) {
        SCOPED_TRACE(damage);
        if (!damage.empty()) test::WriteBytes(samples, first.substr(0, first.size() - 2) + "A\n");
        rig.app.settings.language = rig.app.settings.language == Language::kEn ? Language::kZh : Language::kEn;
        rig.Run();  // the page in the other language: written again, from the files
        EXPECT_EQ(test::ReadBytes(samples), first);
        EXPECT_EQ(SamplesOnPage(rig.PageText("2024-04-30")).size(), 3u);
    }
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

// A summary of the format before the hours went by each row's own stamp may
// hold a clock set back's rows in a later hour: it is refused and made again.
TEST(History, SummaryOfTheFormerVersionIsMadeAgain) {
    Rig rig;
    fs::create_directories(rig.logs / "Gateway");
    fs::copy_file(test::Fixture("overview_month") / "Gateway" / "2024-04-30.csv", rig.Csv("2024-04-30"));
    rig.Run();
    const std::string good = test::ReadBytes(rig.Summary("2024-04-30"));
    DaySummaryFile kept;
    ASSERT_TRUE(DecodeDaySummary(good, kept));
    ASSERT_EQ(kept.sections.size(), 1u);
    EXPECT_TRUE((kept.sections[0].hours[8] == HourCell{2, 0, 20, 22}));
    EXPECT_TRUE((kept.sections[0].hours[10] == HourCell{3, 1, 12, 31}));

    // The same day as version 1 counted it: every row from 11:00 on in hour 11.
    DaySummaryFile old = kept;
    old.sections[0].hours = DayHours{};
    old.sections[0].hours[10] = HourCell{1, 0, 12, 12};
    old.sections[0].hours[11] = HourCell{9, 2, 18, 31};
    std::string body = EncodeDaySummary(old);
    body = "morvane-day-summary\t1\n" + body.substr(body.find('\n') + 1, body.rfind("sum\t") - body.find('\n') - 1);
    uint64_t hash = 14695981039346656037ull;
    for (const char c : body) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char sum[32];
    std::snprintf(sum, sizeof sum, "sum\t%016llx\n", static_cast<unsigned long long>(hash));
    test::WriteBytes(rig.Summary("2024-04-30"), body + sum);
    rig.Run();
    EXPECT_EQ(test::ReadBytes(rig.Summary("2024-04-30")), good);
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

// tests/fixtures/overview_month: three days up to today, 2024-05-01. Gateway's
// clock is set back twice on 04-30; two DNS targets share one label; Lab's host
// was 127.0.0.4 until its edit on 04-30. Each day's sections are made as the
// day pages make them.
OverviewPage FixtureOverview() {
    const std::vector<Target> targets = {
        {u"Gateway", "127.0.0.1", 100}, {u"DNS", "127.0.0.2", 60}, {u"DNS", "127.0.0.3", 200}, {u"Lab", "127.0.0.5", 80}};
    const std::vector<std::string> days = {"2024-04-29", "2024-04-30", "2024-05-01"};
    std::vector<std::vector<SummarySection>> by_day;
    for (const std::string& day : days) {
        ReportPage page = GatherDayReport(targets, test::Fixture("overview_month").string(), day);
        by_day.push_back(ReduceSections(page.sections, page.detail_timeline));
    }
    return MakeOverview(days, by_day, {true, true, true}, "2024-05-01 21:00:05", Language::kZh);
}

// 10:59, 11:00, 11:30, then back to 10:30, 10:45, 11:00, 11:15, then back to
// 08:50, 08:55, 09:10: every hour counts the rows its stamps name, while the
// day's outage stays the run of the file's order (11:30 and the 10:30 after it).
TEST(MakeOverview, RowsAfterAClockSetBackCountInTheHourOfTheirStamp) {
    const OverviewPage overview = FixtureOverview();
    ASSERT_FALSE(overview.targets.empty());
    ASSERT_EQ(overview.targets[0].label, "Gateway");
    const OverviewDay& day = overview.targets[0].days.at(1);
    ASSERT_EQ(day.day, "2024-04-30");
    DayHours expected{};
    expected[8] = {2, 0, 20, 22};
    expected[9] = {1, 0, 24, 24};
    expected[10] = {3, 1, 12, 31};
    expected[11] = {4, 1, 16, 18};
    for (size_t hour = 0; hour < 24; ++hour) {
        SCOPED_TRACE(hour);
        const HourCell& cell = day.hours[hour];
        EXPECT_EQ(cell.samples, expected[hour].samples);
        EXPECT_EQ(cell.lost, expected[hour].lost);
        EXPECT_EQ(cell.p50_ms, expected[hour].p50_ms);
        EXPECT_EQ(cell.p95_ms, expected[hour].p95_ms);
        EXPECT_EQ(RateHour(cell, 100) == HourLevel::kEmpty, expected[hour].samples == 0);
    }
    EXPECT_EQ(day.summary.samples, 10u);
    EXPECT_EQ(day.summary.lost, 2u);
    EXPECT_EQ(day.summary.outage_samples, 2u);
    EXPECT_EQ(day.summary.outage_start_ms, (11 * 60 + 30) * 60'000);
    EXPECT_EQ(day.summary.outage_end_ms, (10 * 60 + 30) * 60'000);
}

// A row per label and host, as the day pages have a section per label column
// and host: both DNS targets with their own rows, and Lab's rows of its former
// host in a row of their own, shown as not configured with the default threshold.
TEST(MakeOverview, ARowPerLabelAndHost) {
    const OverviewPage overview = FixtureOverview();
    const struct {
        const char* label;
        const char* host;
        bool configured;
        int32_t warn_ms;
        std::array<uint64_t, 3> samples, lost;  // 04-29, 04-30, 05-01
    } expected[] = {
        {"Gateway", "127.0.0.1", true, 100, {0, 10, 0}, {0, 2, 0}},
        {"DNS", "127.0.0.2", true, 60, {3, 0, 0}, {0, 0, 0}},
        {"DNS", "127.0.0.3", true, 200, {2, 1, 0}, {1, 0, 0}},
        {"Lab", "127.0.0.5", true, 80, {0, 3, 1}, {0, 1, 0}},
        {"Lab", "127.0.0.4", false, kDefaultWarnMs, {3, 2, 0}, {1, 0, 0}},
    };
    ASSERT_EQ(overview.targets.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const OverviewTarget& target = overview.targets[i];
        EXPECT_EQ(target.label, expected[i].label);
        EXPECT_EQ(target.host, expected[i].host);
        EXPECT_EQ(target.configured, expected[i].configured);
        EXPECT_EQ(target.warn_ms, expected[i].warn_ms);
        ASSERT_EQ(target.days.size(), 3u);
        for (size_t d = 0; d < 3; ++d) {
            SCOPED_TRACE(target.days[d].day);
            EXPECT_EQ(target.days[d].summary.samples, expected[i].samples[d]);
            EXPECT_EQ(target.days[d].summary.lost, expected[i].lost[d]);
            uint64_t in_hours = 0, lost_in_hours = 0;
            for (const HourCell& cell : target.days[d].hours) {
                in_hours += cell.samples;
                lost_in_hours += cell.lost;
            }
            EXPECT_EQ(in_hours, expected[i].samples[d]);
            EXPECT_EQ(lost_in_hours, expected[i].lost[d]);
        }
    }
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
