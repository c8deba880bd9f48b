// The counters behind the metrics: which bucket a sample lands in, and which
// counts a target keeps over a reload.
#include "metrics/metrics_snapshot.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

TEST(MetricsCounters, SampleLandsInTheFirstBucketItDoesNotExceed) {
    const struct {
        int32_t sample;
        size_t bucket;
    } cases[] = {
        {0, 0}, {1, 0}, {2, 1}, {3, 2}, {10, 3}, {11, 4}, {75, 7}, {76, 8},
        {1000, 13}, {1001, 14}, {2500, 14}, {2501, 15}, {10000, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        TargetCounters counters;
        CountSample(counters, c.sample);
        EXPECT_EQ(counters.probes, 1u);
        EXPECT_EQ(counters.lost, 0u);
        EXPECT_EQ(counters.rtt.sum_ms, c.sample);
        for (size_t i = 0; i < kRttBuckets; ++i) EXPECT_EQ(counters.rtt.counts[i], i == c.bucket ? 1u : 0u) << i;
    }
}

TEST(MetricsCounters, LostSampleCountsButStaysOutOfTheHistogram) {
    TargetCounters counters;
    for (const int32_t s : {12, -1, -1, 30}) CountSample(counters, s);
    EXPECT_EQ(counters.probes, 4u);
    EXPECT_EQ(counters.lost, 2u);
    EXPECT_EQ(counters.rtt.sum_ms, 42);
    uint64_t answered = 0;
    for (const uint64_t n : counters.rtt.counts) answered += n;
    EXPECT_EQ(answered, 2u);
}

TEST(MetricsCounters, ReloadKeepsCountsByLabelAndHost) {
    const auto counts = [](uint64_t n) {
        TargetCounters c;
        c.probes = n;
        return c;
    };
    const std::vector<Target> before = {{u"CF", "1.1.1.1", 120}, {u"DNS", "223.5.5.5", 120},
                                        {u"CF", "1.1.1.1", 120}, {u"Web", "example.net:443", 120}};
    const std::vector<TargetCounters> counters = {counts(10), counts(20), counts(30), counts(40)};
    const struct {
        const char* name;
        std::vector<Target> after;
        std::vector<uint64_t> probes;
    } cases[] = {
        {"same", before, {10, 20, 30, 40}},
        {"reordered", {before[3], before[1], before[0]}, {40, 20, 10}},
        {"threshold changed", {{u"DNS", "223.5.5.5", 50}}, {20}},
        {"label changed", {{u"DNS2", "223.5.5.5", 120}}, {0}},
        {"host changed", {{u"DNS", "223.5.5.6", 120}}, {0}},
        {"duplicates keep their own, in order", {before[0], before[0], before[0]}, {10, 30, 0}},
        {"new target", {{u"New", "10.0.0.1", 120}, before[1]}, {0, 20}},
        {"none left", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TargetCounters> carried = CarryCounters(before, counters, c.after);
        ASSERT_EQ(carried.size(), c.probes.size());
        for (size_t i = 0; i < carried.size(); ++i) EXPECT_EQ(carried[i].probes, c.probes[i]) << i;
    }
}

TEST(MetricsCounters, EntryTakesTheRowAndTheProbeKindFromTheHost) {
    TargetStatus row;
    row.label = u"Web";
    row.host = "example.net:443";
    row.warn_ms = 80;
    row.last_ms = -1;
    row.avg_ms = 12.5f;
    row.jitter_ms = 1.5f;
    row.loss = 0.25f;
    row.samples = {12, 13, -1, -1};
    TargetCounters counters;
    counters.probes = 7;
    const TargetMetrics m = MakeTargetMetrics(row, true, counters);
    EXPECT_EQ(m.probe, MetricsProbe::kTcp);
    EXPECT_FALSE(m.up);
    EXPECT_EQ(m.window_samples, 4);
    EXPECT_EQ(m.last_ms, -1);
    EXPECT_EQ(m.avg_ms, 12.5f);
    EXPECT_EQ(m.warn_ms, 80);
    EXPECT_EQ(m.counters.probes, 7u);

    row.host = "1.1.1.1";
    EXPECT_EQ(MakeTargetMetrics(row, false, counters).probe, MetricsProbe::kIcmp);
    EXPECT_TRUE(MakeTargetMetrics(row, false, counters).up);
}

}  // namespace
}  // namespace morvane
