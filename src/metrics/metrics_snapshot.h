// What the monitor hands to the metrics thread after each round: a copy of the
// rows and counters, rendered there (metrics_text.h) so that no scraper, however
// slow, holds up a round. Plain values, cheap to copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "state/history.h"

namespace morvane {

// Upper bounds of the round-trip histogram's buckets, in milliseconds; a last
// bucket without a bound (+Inf) follows. Bounds are inclusive, as the format's
// "le" says: a 1 ms answer counts in the 1 ms bucket.
inline constexpr std::array<int32_t, 15> kRttBucketBoundsMs = {1,   2,   5,   10,  20,  30,  50,  75,
                                                               100, 150, 200, 300, 500, 1000, 2500};
inline constexpr size_t kRttBuckets = kRttBucketBoundsMs.size() + 1;

// Answered probes by round-trip time. Counts per bucket, not cumulative (the
// text adds them up); the sum in whole milliseconds so that it stays exact.
struct RttHistogram {
    std::array<uint64_t, kRttBuckets> counts{};
    int64_t sum_ms = 0;
};

// A target's counts since the program started, carried over a reload while its
// label and host stay.
struct TargetCounters {
    uint64_t probes = 0;  // every sample, answered or lost
    uint64_t lost = 0;
    RttHistogram rtt;     // answered samples only
};

enum class MetricsProbe { kIcmp, kTcp };

struct TargetMetrics {
    std::u16string label;
    std::string host;  // bytes as written
    MetricsProbe probe = MetricsProbe::kIcmp;
    int32_t last_ms = -1;    // newest sample; -1 while lost (or none yet)
    int32_t window_samples = 0;  // samples in the window the next three are computed over
    float avg_ms = -1.0f;    // the panel row's numbers over the window; avg -1 without an answer
    float jitter_ms = 0.0f;
    float loss = 0.0f;       // 0..1
    int32_t warn_ms = kDefaultWarnMs;
    bool up = true;          // false while down by the alert rule (alert_lost lost in a row)
    TargetCounters counters;
};

struct MetricsSnapshot {
    std::string version;            // the program's version, "1.1.0"
    int64_t start_time_ms = 0;      // process start, Unix time
    int32_t interval_ms = 0;        // interval_ms in force
    int64_t last_round_end_ms = 0;  // end of the last round, Unix time
    std::vector<TargetMetrics> targets;  // in target order
};

// Counts one sample (milliseconds, or -1 for a lost one) into a target's counters.
void CountSample(TargetCounters& counters, int32_t sample);

// After a reload: a target whose label and host are unchanged keeps its counts;
// a new target starts from zero; a removed one is dropped. Each old entry goes
// to one new target at most, in order, so that two lines naming the same target
// each keep their own.
std::vector<TargetCounters> CarryCounters(const std::vector<Target>& before, const std::vector<TargetCounters>& counters,
                                          const std::vector<Target>& after);

// One target's entry from its panel row, whether the alert rule has it down,
// and its counters. The probe kind is read from the host as the probe reads it.
TargetMetrics MakeTargetMetrics(const TargetStatus& row, bool down, const TargetCounters& counters);

}  // namespace morvane
