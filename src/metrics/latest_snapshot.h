// The newest round's snapshot, handed from the monitor thread to the metrics
// thread. The monitor only swaps a pointer in; the metrics thread takes its
// own reference and renders from it for as long as it needs, so neither ever
// waits on the other for more than the swap.
#pragma once

#include <memory>
#include <mutex>

#include "metrics/metrics_snapshot.h"

namespace morvane {

class LatestSnapshot {
public:
    void Put(std::shared_ptr<const MetricsSnapshot> snapshot) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            snapshot_.swap(snapshot);
        }
        // The old snapshot, if no reader holds it, is freed here, outside the lock.
    }
    // Null until the first round has been published.
    std::shared_ptr<const MetricsSnapshot> Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return snapshot_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const MetricsSnapshot> snapshot_;
};

}  // namespace morvane
