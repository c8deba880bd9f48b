// The day report's numbers: a small fixture folder of day files gathered into
// sections and summed up, and the reduction of a day to pixel columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "report/day_report.h"
#include "report/day_stats.h"
#include "test_support.h"

namespace morvane {
namespace {

std::string FixtureLogs() { return test::Fixture("report_logs").string(); }

std::vector<Target> FixtureTargets() {
    return {{u"Gateway", "192.168.1.1", 120}, {u"Game, EU", "h\"1", 50}, {u"Missing", "10.9.9.9", 80}};
}

TEST(GatherDayReport, TargetsInOrderThenOtherLabelsWithSkippedRowsCounted) {
    const ReportPage page = GatherDayReport(FixtureTargets(), FixtureLogs(), "2024-05-01");
    // An earlier day's row, a torn row and a foreign header.
    EXPECT_EQ(page.skipped, 3u);
    ASSERT_EQ(page.sections.size(), 4u);
    EXPECT_EQ(page.sections[0].label, "Gateway");
    EXPECT_EQ(page.sections[0].samples.size(), 11u);
    EXPECT_EQ(page.sections[1].label, "Game, EU");
    EXPECT_EQ(page.sections[1].warn_ms, 50);
    EXPECT_EQ(page.sections[1].samples.size(), 4u);
    EXPECT_EQ(page.sections[2].label, "Missing");
    EXPECT_TRUE(page.sections[2].samples.empty());
    EXPECT_EQ(page.sections[3].label, "Old");
    EXPECT_FALSE(page.sections[3].configured);
    EXPECT_EQ(page.sections[3].host, "1.2.3.4");
    ASSERT_EQ(page.sections[3].samples.size(), 1u);
    EXPECT_EQ(page.sections[3].samples[0].ms_of_day, kMsPerDay - 1);
}

#ifndef _WIN32
// A day file that opens but fails to read (as a network drive that drops out
// does) is counted, not taken for a shorter day: /proc/self/mem reads at
// offset 0 fail with EIO.
TEST(GatherDayReport, FileThatFailsToReadIsCounted) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Gateway");
    test::WriteBytes(dir.path() / "Gateway" / "2024-05-01.csv",
                     "timestamp,label,host,rtt_ms,status\n2024-05-01 10:00:00.000,Gateway,192.168.1.1,12,OK\n");
    std::filesystem::create_directories(dir.path() / "Game, EU");
    std::filesystem::create_symlink("/proc/self/mem", dir.path() / "Game, EU" / "2024-05-01.csv");
    const ReportPage page = GatherDayReport(FixtureTargets(), dir.path().string(), "2024-05-01");
    EXPECT_EQ(page.unreadable_files, 1u);
    EXPECT_EQ(page.skipped, 0u);
    ASSERT_GE(page.sections.size(), 1u);
    EXPECT_EQ(page.sections[0].samples.size(), 1u);

    const ReportPage whole = GatherDayReport(FixtureTargets(), FixtureLogs(), "2024-05-01");
    EXPECT_EQ(whole.unreadable_files, 0u);
}
#endif

// Two targets whose labels log alike (Web/1 and Web:1 both as Web_1) keep their
// own rows by host, and a target whose host was edited during the day shows
// the rows of the old host apart.
TEST(GatherDayReport, LabelsThatLogAlikeAreToldApartByHost) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Web_1");
    test::WriteBytes(dir.path() / "Web_1" / "2024-05-01.csv",
                     "timestamp,label,host,rtt_ms,status\n"
                     "2024-05-01 10:00:00.000,Web_1,127.0.0.1,12,OK\n"
                     "2024-05-01 10:00:00.000,Web_1,127.0.0.2,-1,TIMEOUT\n"
                     "2024-05-01 10:00:01.000,Web_1,127.0.0.1,13,OK\n"
                     "2024-05-01 10:00:01.000,Web_1,127.0.0.2,-1,TIMEOUT\n"
                     "2024-05-01 10:00:02.000,Web_1,127.0.0.1,14,OK\n");
    std::filesystem::create_directories(dir.path() / "Lab");
    test::WriteBytes(dir.path() / "Lab" / "2024-05-01.csv",
                     "timestamp,label,host,rtt_ms,status\n"
                     "2024-05-01 08:00:00.000,Lab,127.0.0.4,30,OK\n"
                     "2024-05-01 09:00:00.000,Lab,127.0.0.5,-1,TIMEOUT\n");
    const std::vector<Target> targets = {{u"Web/1", "127.0.0.1", 100}, {u"Web:1", "127.0.0.2", 200}, {u"Lab", "127.0.0.5", 80}};
    const ReportPage page = GatherDayReport(targets, dir.path().string(), "2024-05-01");
    struct Expected {
        const char* label;
        const char* host;
        bool configured;
        size_t samples;
        uint64_t lost;
    } const expected[] = {
        {"Web/1", "127.0.0.1", true, 3, 0},
        {"Web:1", "127.0.0.2", true, 2, 2},
        {"Lab", "127.0.0.5", true, 1, 1},
        {"Lab", "127.0.0.4", false, 1, 0},
    };
    ASSERT_EQ(page.sections.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const ReportSection& section = page.sections[i];
        EXPECT_EQ(section.label, expected[i].label);
        EXPECT_EQ(section.host, expected[i].host);
        EXPECT_EQ(section.configured, expected[i].configured);
        EXPECT_EQ(section.samples.size(), expected[i].samples);
        EXPECT_EQ(SummarizeDay(section.samples, section.warn_ms).lost, expected[i].lost);
    }
}

// The autumn change: 02:00-02:59 logged twice, answered the first time and
// lost every 10 s the second. The outage is one run of 360, in file order.
TEST(GatherDayReport, ClockSetBackKeepsTheOutageWhole) {
    const ReportPage page = GatherDayReport({{u"Gateway", "127.0.0.1", 100}}, test::Fixture("report_dst").string(), "2024-10-27");
    ASSERT_EQ(page.sections.size(), 1u);
    EXPECT_EQ(page.skipped, 0u);
    const DaySummary s = SummarizeDay(page.sections[0].samples, 100);
    EXPECT_EQ(s.samples, 793u);
    EXPECT_EQ(s.lost, 360u);
    EXPECT_EQ(s.outage_samples, 360u);
    EXPECT_EQ(s.outage_start_ms, 2 * 3'600'000);
    EXPECT_EQ(s.outage_end_ms, 3 * 3'600'000 - 10'000);
    EXPECT_EQ(s.interval_ms, 10'000);
}

// A day file saved with a byte-order mark (as some editors do) still has a header.
TEST(GatherDayReport, ByteOrderMarkBeforeTheHeader) {
    const ReportPage page = GatherDayReport({{u"Gateway", "127.0.0.1", 100}}, test::Fixture("report_bom").string(), "2024-05-01");
    EXPECT_EQ(page.skipped, 0u);
    ASSERT_EQ(page.sections.size(), 1u);
    EXPECT_EQ(page.sections[0].samples.size(), 2u);
}

TEST(SummarizeDay, FixtureDayGivesExactNumbers) {
    const ReportPage page = GatherDayReport(FixtureTargets(), FixtureLogs(), "2024-05-01");
    ASSERT_GE(page.sections.size(), 2u);

    const DaySummary gateway = SummarizeDay(page.sections[0].samples, 120);
    EXPECT_EQ(gateway.samples, 11u);
    EXPECT_EQ(gateway.lost, 4u);
    EXPECT_EQ(gateway.min_ms, 10);
    EXPECT_EQ(gateway.median_ms, 16);
    EXPECT_EQ(gateway.p95_ms, 150);
    EXPECT_EQ(gateway.p99_ms, 150);
    EXPECT_EQ(gateway.max_ms, 150);
    EXPECT_DOUBLE_EQ(gateway.mean_ms, 352.0 / 7.0);
    // 10->12, then 20->150->130, then 14->16: a loss breaks the chain.
    EXPECT_DOUBLE_EQ(gateway.jitter_ms, (2.0 + 130.0 + 20.0 + 2.0) / 4.0);
    EXPECT_EQ(gateway.interval_ms, 1000);
    EXPECT_EQ(gateway.slow_ms, 2000);  // 150 and 130, one second each
    EXPECT_EQ(gateway.outage_samples, 3u);
    EXPECT_EQ(gateway.outage_start_ms, 2000);
    EXPECT_EQ(gateway.outage_end_ms, 4000);

    const DaySummary game = SummarizeDay(page.sections[1].samples, 50);
    EXPECT_EQ(game.lost, 1u);
    EXPECT_EQ(game.median_ms, 50);
    EXPECT_EQ(game.p95_ms, 60);
    EXPECT_DOUBLE_EQ(game.mean_ms, 50.0);
    EXPECT_DOUBLE_EQ(game.jitter_ms, 20.0);
    EXPECT_EQ(game.slow_ms, 2000);  // 60 and the last sample, 50, counted for one interval
    EXPECT_EQ(game.outage_start_ms, 12 * 3'600'000 + 2000);
}

TEST(SummarizeDay, GapsWhileTheProgramWasOffAndEqualOutages) {
    // 1 s rhythm, then an hour without rows after a slow answer; two outages of
    // two samples each: the first one counts.
    const std::vector<DaySample> samples = {{0, 200},     {1000, -1},   {2000, -1},  {3000, 5},
                                            {4000, 300},  {3'604'000, -1}, {3'605'000, -1}, {3'606'000, 7}};
    const DaySummary s = SummarizeDay(samples, 100);
    EXPECT_EQ(s.interval_ms, 1000);
    EXPECT_EQ(s.slow_ms, 2000);
    EXPECT_EQ(s.outage_samples, 2u);
    EXPECT_EQ(s.outage_start_ms, 1000);
    EXPECT_EQ(s.outage_end_ms, 2000);
}

// Time at or above the threshold: each gap counts up to the interval in force
// around it, the smaller of its neighbours.
TEST(SummarizeDay, SlowTimeFollowsTheIntervalInForce) {
    // An hour at 1 s and fast, then ten hours at 60 s and slow (a reload at 09:00).
    std::vector<DaySample> reload;
    for (int32_t s = 0; s < 3600; ++s) reload.push_back({8 * 3'600'000 + s * 1000, 10});
    for (int32_t m = 0; m < 600; ++m) reload.push_back({9 * 3'600'000 + m * 60'000, 500});
    struct Case {
        const char* name;
        std::vector<DaySample> samples;
        int64_t slow_ms;
    } const cases[] = {
        // 09:00 sits between a 1 s and a 60 s gap: one second; then 599 minutes.
        {"reload to 60 s", reload, 1000 + 599 * 60'000},
        // A slow answer before the hour the program was off counts one interval.
        {"program off", {{0, 5}, {1000, 5}, {2000, 500}, {3'602'000, 5}, {3'603'000, 5}}, 1000},
        // The clock set back an hour: the gap across it is taken as its neighbours'.
        {"clock set back", {{7'200'000, 500}, {7'201'000, 500}, {3'600'000, 500}, {3'601'000, 500}}, 4000},
        {"one sample", {{0, 500}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SummarizeDay(c.samples, 100).slow_ms, c.slow_ms);
    }
}

TEST(SummarizeDay, NothingAnswered) {
    const DaySummary s = SummarizeDay({{0, -1}, {1000, -1}}, 100);
    EXPECT_EQ(s.lost, 2u);
    EXPECT_EQ(s.min_ms, -1);
    EXPECT_EQ(s.p99_ms, -1);
    EXPECT_EQ(s.outage_samples, 2u);
}

TEST(ReduceToColumns, EachColumnHoldsItsSpanOfTheDay) {
    // Four columns of six hours. Column 1: 10, 30, 20 and a loss; column 3:
    // only a loss at the last millisecond; column 2 empty.
    std::vector<DaySample> samples = {{0, 5},           {6 * 3'600'000, 10}, {7 * 3'600'000, 30},
                                      {8 * 3'600'000, -1}, {9 * 3'600'000, 20}, {kMsPerDay - 1, -1}};
    const std::vector<ChartColumn> columns = ReduceToColumns(samples, 4);
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0].answered, 1u);
    EXPECT_EQ(columns[0].median_ms, 5);
    EXPECT_EQ(columns[1].answered, 3u);
    EXPECT_EQ(columns[1].lost, 1u);
    EXPECT_EQ(columns[1].min_ms, 10);
    EXPECT_EQ(columns[1].median_ms, 20);
    EXPECT_EQ(columns[1].max_ms, 30);
    EXPECT_EQ(columns[2].answered + columns[2].lost, 0u);
    EXPECT_EQ(columns[3].answered, 0u);
    EXPECT_EQ(columns[3].lost, 1u);
    EXPECT_EQ(columns[3].median_ms, -1);
}

TEST(SortByTime, RowsOfAClockSetBackComeInOrder) {
    std::vector<DaySample> samples = {{5000, 1}, {1000, 2}, {5000, 3}, {3000, 4}};
    SortByTime(samples);
    const std::vector<int32_t> rtts = {samples[0].rtt_ms, samples[1].rtt_ms, samples[2].rtt_ms, samples[3].rtt_ms};
    EXPECT_EQ(rtts, (std::vector<int32_t>{2, 4, 1, 3}));
}

// A day's answers sorted as std::sort would: by counting where they lie close
// together, by comparing where they are few or spread over the whole range.
TEST(SortMs, SortsAnyDaysAnswers) {
    uint32_t noise = 2463534242u;
    const auto next = [&noise] {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return noise;
    };
    struct Case {
        const char* name;
        size_t count;
        uint32_t spread;  // values from 0 up to this; 0: up to the largest the log holds
        int32_t base;
    };
    for (const Case& c : {Case{"a few", 100, 50, 7}, Case{"a day of close answers", 86'400, 40, 8},
                          Case{"with spikes far above", 86'400, 0, 0}, Case{"all alike", 5'000, 1, 30},
                          Case{"just above the counting threshold", 512, 2000, 999'997'000}}) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> values;
        for (size_t i = 0; i < c.count; ++i) {
            const uint32_t r = next();
            values.push_back(c.base + static_cast<int32_t>(c.spread > 0 ? r % c.spread : (r % 100 == 0 ? r % 999'999'999 : r % 60)));
        }
        std::vector<int32_t> expected = values;
        std::sort(expected.begin(), expected.end());
        SortMs(values);
        EXPECT_EQ(values, expected);
    }
}

// Samples in file order (a clock set back) give the columns of the same samples in time order.
TEST(ReduceToColumns, SamplesOutOfOrder) {
    const std::vector<DaySample> file_order = {{7 * 3'600'000, 30}, {13 * 3'600'000, 50}, {6 * 3'600'000, 10},
                                               {12 * 3'600'000, -1}, {7 * 3'600'000, 20}};
    const std::vector<ChartColumn> columns = ReduceToColumns(file_order, 4);
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[1].answered, 3u);
    EXPECT_EQ(columns[1].min_ms, 10);
    EXPECT_EQ(columns[1].median_ms, 20);
    EXPECT_EQ(columns[1].max_ms, 30);
    EXPECT_EQ(columns[2].answered, 1u);
    EXPECT_EQ(columns[2].lost, 1u);
}

}  // namespace
}  // namespace morvane
