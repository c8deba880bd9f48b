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
// A lossy notice and its loss normal are at least one window apart, and so
// are a loss normal and the next lossy. Each pair told doubles that spacing,
// up to 2^kMaxLossFlaps windows, so that a steady loss near the threshold is
// told once rather than every few minutes; a spacing kept quiet for twice its
// length halves again.
inline constexpr int32_t kMaxLossFlaps = 4;

struct AlertEvent {
    AlertKind kind;
    size_t target;             // index into the targets of the cycle
    int64_t down_ms = 0;       // kUp and kDown: from the first lost sample to this one
    bool after_hold = false;   // a kDown held back while the network came back from a sleep
};

// One target's counts between samples. Plain numbers, so that a reload can
// carry them over to the same target.
struct TargetAlertState {
    bool answered = false;     // has answered at least once since the program started
    bool down = false;         // a run of `lost` losses has been seen and not yet ended
    bool down_told = false;    // that run was told (a target never up goes down silently)
    bool down_held = false;    // that run began while alerts were held: told if it outlasts the hold
    bool slow = false;
    int32_t lost_run = 0;      // lost samples in a row
    int32_t slow_run = 0;      // answers in a row at or above the threshold (while not slow)
    int32_t normal_run = 0;    // answers in a row below the threshold (while slow)
    int64_t first_lost_at_ms = 0;  // time of the first lost sample of the current run
    bool lossy = false;
    uint64_t loss_bits = 0;    // the window, newest sample in bit 0: 1 = lost
    int32_t loss_samples = 0;  // samples in the window, up to kLossWindow; none while down
    int32_t loss_quiet = kLossWindow;  // samples counted since the last lossy or loss normal, saturating
    int32_t loss_flaps = 0;    // lossy / loss normal pairs told lately, 0..kMaxLossFlaps
};

// Takes one sample (milliseconds, or -1 for a lost one) taken at `at_ms` (any
// clock in milliseconds, the same for every sample of a target) and appends
// the changes it makes to `events`, naming them `target`: at most one of down,
// up, slow and normal, then at most one of lossy and loss normal. While
// `held` (the computer has just woken up, and its network may not be back
// yet), the states are followed but no down, lossy or slow is told: a slow or
// lossy state is taken only once the hold is over, a down is kept for
// EndAlertHold.
void StepTargetAlert(TargetAlertState& state, int32_t sample, int32_t warn_ms, int64_t at_ms,
                     const AlertSettings& settings, size_t target, std::vector<AlertEvent>& events,
                     bool held = false);

// A resume from a sleep: the loss and slow counts start afresh, since what
// they counted before the sleep says nothing about the network after it.
void StartAlertHold(TargetAlertState& state);

// The hold is over: a target still down since a down held back is told down
// now, once, with its time from its first lost sample to `at_ms`.
void EndAlertHold(TargetAlertState& state, int64_t at_ms, size_t target, std::vector<AlertEvent>& events);

// After a reload: a target whose label and host are unchanged keeps its state
// and counts; a new target starts afresh; a removed one is dropped.
std::vector<TargetAlertState> CarryAlertStates(const std::vector<Target>& before,
                                               const std::vector<TargetAlertState>& states,
                                               const std::vector<Target>& after);

}  // namespace morvane
