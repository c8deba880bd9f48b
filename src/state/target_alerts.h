// When a target's state changes enough to tell the user: down after a run of
// lost samples, back up (with how long it was down) at the first answer after
// that, slow after a run of answers at or above its warning threshold, and
// normal again after as long a run below it; lossy when a share of the recent
// samples is lost though never enough in a row for a down, and loss normal when
// that share has fallen to under half. Portable: one step per sample, driven by
// the monitor cycle; what the user sees of it is the tray's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/settings.h"

namespace morvane {

// Tables are indexed by kind: new kinds go at the end.
enum class AlertKind { kDown, kUp, kSlow, kNormal, kLossy, kLossNormal };

// Loss is judged over the last kLossWindow samples, and only once the count has
// kLossMinSamples: one loss in the first few samples is no news.
inline constexpr int32_t kLossWindow = 60;
inline constexpr int32_t kLossMinSamples = 20;
static_assert(kLossWindow <= 64, "the window is the bits of one uint64_t");

struct AlertEvent {
    AlertKind kind;
    size_t target;             // index into the targets of the cycle
    int64_t down_ms = 0;       // kUp only: from the first lost sample to the answer
};

// One target's counts between samples. Plain numbers, so that a reload can
// carry them over to the same target.
struct TargetAlertState {
    bool answered = false;     // has answered at least once since the program started
    bool down = false;         // a run of `lost` losses has been seen and not yet ended
    bool down_told = false;    // that run was told (a target never up goes down silently)
    bool slow = false;
    int32_t lost_run = 0;      // lost samples in a row
    int32_t slow_run = 0;      // answers in a row at or above the threshold (while not slow)
    int32_t normal_run = 0;    // answers in a row below the threshold (while slow)
    int64_t first_lost_at_ms = 0;  // time of the first lost sample of the current run
    bool lossy = false;
    uint64_t loss_bits = 0;    // the window, newest sample in bit 0: 1 = lost
    int32_t loss_samples = 0;  // samples in the window, up to kLossWindow; none while down
};

// Takes one sample (milliseconds, or -1 for a lost one) taken at `at_ms` (any
// clock in milliseconds, the same for every sample of a target) and appends
// the changes it makes to `events`, naming them `target`: at most one of down,
// up, slow and normal, then at most one of lossy and loss normal.
void StepTargetAlert(TargetAlertState& state, int32_t sample, int32_t warn_ms, int64_t at_ms,
                     const AlertSettings& settings, size_t target, std::vector<AlertEvent>& events);

// After a reload: a target whose label and host are unchanged keeps its state
// and counts; a new target starts afresh; a removed one is dropped.
std::vector<TargetAlertState> CarryAlertStates(const std::vector<Target>& before,
                                               const std::vector<TargetAlertState>& states,
                                               const std::vector<Target>& after);

}  // namespace morvane
