// The counters behind the metrics: totals, the round-trip histogram and their
// carry-over across a reload.
#include "metrics/metrics_snapshot.h"

#include "config/target_address.h"
#include "state/carry_by_target.h"

namespace morvane {

void CountSample(TargetCounters& counters, int32_t sample) {
    ++counters.probes;
    if (sample < 0) {
        ++counters.lost;
        return;
    }
    size_t bucket = 0;
    while (bucket < kRttBucketBoundsMs.size() && sample > kRttBucketBoundsMs[bucket]) ++bucket;
    ++counters.rtt.counts[bucket];
    counters.rtt.sum_ms += sample;
}

std::vector<TargetCounters> CarryCounters(const std::vector<Target>& before, const std::vector<TargetCounters>& counters,
                                          const std::vector<Target>& after) {
    return CarryByTarget(before, counters, after);
}

TargetMetrics MakeTargetMetrics(const TargetStatus& row, bool down, const TargetCounters& counters) {
    TargetMetrics m;
    m.label = row.label;
    m.host = row.host;
    const std::optional<TargetAddress> address = ParseTargetAddress(row.host);
    m.probe = address && address->kind == ProbeKind::kTcp ? MetricsProbe::kTcp : MetricsProbe::kIcmp;
    m.last_ms = row.last_ms;
    m.window_samples = static_cast<int32_t>(row.samples.size());
    m.avg_ms = row.avg_ms;
    m.jitter_ms = row.jitter_ms;
    m.loss = row.loss;
    m.warn_ms = row.warn_ms;
    m.up = !down;
    m.counters = counters;
    return m;
}

}  // namespace morvane
