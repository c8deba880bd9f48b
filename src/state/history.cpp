// Pushing samples into a target's ring and computing its display row: newest
// value, mean of the successes, jitter between adjacent successes, loss fraction.
#include "state/history.h"

#include <cstdlib>

namespace morvane {

void PushSample(TargetHistory& history, int32_t sample) {
    std::lock_guard<std::mutex> lock(history.mutex);
    history.samples[history.head] = sample;
    history.head = (history.head + 1) % history.capacity;
    if (history.count < history.capacity) ++history.count;
}

TargetStatus ComputeTargetStatus(const Target& target, TargetHistory& history) {
    TargetStatus row;
    row.label = target.label;
    row.host = target.host;
    row.warn_ms = target.warn_ms;

    std::lock_guard<std::mutex> lock(history.mutex);
    row.samples.resize(history.count);
    // Until the ring is full the oldest sample is in slot 0; after that, in slot head.
    const size_t first = history.count < history.capacity ? 0 : history.head;

    int32_t lost = 0;
    int32_t ok = 0;
    int64_t sum = 0;
    double deviation_sum = 0.0;
    int32_t pairs = 0;
    int32_t previous = -1;  // -1: the chain of successes is broken
    for (size_t j = 0; j < history.count; ++j) {
        const int32_t v = history.samples[(first + j) % history.capacity];
        row.samples[j] = v;
        if (v < 0) {
            ++lost;
            previous = -1;
            continue;
        }
        sum += v;
        ++ok;
        if (previous >= 0) {
            deviation_sum += static_cast<double>(std::abs(v - previous));
            ++pairs;
        }
        previous = v;
    }

    if (history.count > 0) {
        row.last_ms = row.samples.back();
        row.loss = static_cast<float>(lost) / static_cast<float>(history.count);
    }
    if (ok > 0) row.avg_ms = static_cast<float>(sum) / static_cast<float>(ok);
    if (pairs > 0) row.jitter_ms = static_cast<float>(deviation_sum / static_cast<double>(pairs));
    return row;
}

}  // namespace morvane
