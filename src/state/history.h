// Each target's last 60 samples, and the display row computed from them.
// A sample is a round-trip time in milliseconds (0 or more) or -1 for a loss.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "config/settings.h"

namespace morvane {

inline constexpr size_t kHistoryCapacity = 60;

// Fixed ring: pushing never allocates.
struct TargetHistory {
    size_t capacity = kHistoryCapacity;
    size_t head = 0;   // slot the next sample goes to
    size_t count = 0;  // samples held, up to capacity
    std::array<int32_t, kHistoryCapacity> samples = MakeEmptySamples();
    std::mutex mutex;  // guards the fields above

    static constexpr std::array<int32_t, kHistoryCapacity> MakeEmptySamples() {
        std::array<int32_t, kHistoryCapacity> a{};
        for (int32_t& v : a) v = -1;
        return a;
    }
};

// One display row, built fresh every cycle.
struct TargetStatus {
    std::u16string label;
    std::string host;
    int32_t warn_ms = kDefaultWarnMs;
    int32_t last_ms = -1;     // newest sample; -1 when lost or when there is none
    float avg_ms = -1.0f;     // mean of the successful samples; -1 when there is none
    float jitter_ms = 0.0f;   // mean |difference| of adjacent successful samples
    float loss = 0.0f;        // lost / held, 0..1
    std::vector<int32_t> samples;  // held samples, oldest first, lost ones as -1
};

void PushSample(TargetHistory& history, int32_t sample);
TargetStatus ComputeTargetStatus(const Target& target, TargetHistory& history);

}  // namespace morvane
