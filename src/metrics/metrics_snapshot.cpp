// The counters behind the metrics: totals, the round-trip histogram and their
// carry-over across a reload.
#include "metrics/metrics_snapshot.h"

#include "config/target_address.h"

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
    std::vector<TargetCounters> carried(after.size());
    std::vector<bool> taken(before.size(), false);
    for (size_t i = 0; i < after.size(); ++i) {
        for (size_t j = 0; j < before.size() && j < counters.size(); ++j) {
            if (taken[j] || before[j].label != after[i].label || before[j].host != after[i].host) continue;
            carried[i] = counters[j];
            taken[j] = true;
            break;
        }
    }
    return carried;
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
