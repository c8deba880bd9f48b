// The alert rules, one sample at a time.
#include "state/target_alerts.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "state/carry_by_target.h"

namespace morvane {

namespace {

// Samples that must pass between two changes of the loss state.
constexpr int32_t LossSpacing(int32_t flaps) { return kLossWindow << flaps; }

constexpr uint64_t kLossWindowMask = kLossWindow == 64 ? ~uint64_t{0} : (uint64_t{1} << kLossWindow) - 1;

// Down, back up, slow and normal: runs of samples in a row.
std::optional<AlertKind> StepRuns(TargetAlertState& state, int32_t sample, int32_t warn_ms, int64_t at_ms,
                                  const AlertSettings& settings, bool held, int64_t& down_ms) {
    if (sample < 0) {
        if (state.lost_run == 0) state.first_lost_at_ms = at_ms;
        ++state.lost_run;
        // A lost sample breaks a run of slow or of normal answers.
        state.slow_run = 0;
        state.normal_run = 0;
        if (state.down || state.lost_run < settings.lost) return std::nullopt;
        state.down = true;
        state.down_told = state.answered && !held;
        state.down_held = state.answered && held;
        // Down wins over slow: no "normal" is told, and the slow count starts
        // afresh when the target comes back.
        state.slow = false;
        down_ms = at_ms - state.first_lost_at_ms;
        return state.down_told ? std::optional<AlertKind>(AlertKind::kDown) : std::nullopt;
    }

    std::optional<AlertKind> event;
    if (state.down) {
        if (state.down_told) {
            event = AlertKind::kUp;
            down_ms = at_ms - state.first_lost_at_ms;
        }
        state.down = false;
        state.down_told = false;
        state.down_held = false;  // back within the hold: never news
    }
    state.answered = true;
    state.lost_run = 0;
    if (event) return event;  // the first answer is told as "back up" only; its speed counts below next time

    if (!state.slow) {
        state.slow_run = sample >= warn_ms ? state.slow_run + 1 : 0;
        if (state.slow_run < settings.slow || held) return std::nullopt;
        state.slow = true;
        state.slow_run = 0;
        state.normal_run = 0;
        return AlertKind::kSlow;
    }
    state.normal_run = sample < warn_ms ? state.normal_run + 1 : 0;
    if (state.normal_run < settings.slow) return std::nullopt;
    state.slow = false;
    state.normal_run = 0;
    return AlertKind::kNormal;
}

// Lossy and loss normal: the share of lost samples in the window. A down is
// news enough: it ends a lossy state silently, nothing is counted while it
// lasts, and the count starts afresh with the sample after the back up, as the
// slow count does.
std::optional<AlertKind> StepLoss(TargetAlertState& state, int32_t sample, bool was_down,
                                  const AlertSettings& settings, bool held) {
    if (state.down || was_down) {
        if (state.lossy) {
            // Ended silently, but a change all the same: a lossy link that
            // drops for a moment is not told lossy again at once.
            state.loss_quiet = 0;
            state.loss_flaps = std::min(state.loss_flaps + 1, kMaxLossFlaps);
        }
        state.lossy = false;
        state.loss_bits = 0;
        state.loss_samples = 0;
        return std::nullopt;
    }
    // Losses before the first answer are a target never up, which is told
    // nothing, just as its down is silent.
    if (!state.answered) return std::nullopt;
    state.loss_bits = ((state.loss_bits << 1) | (sample < 0 ? 1u : 0u)) & kLossWindowMask;
    state.loss_samples = std::min(state.loss_samples + 1, kLossWindow);
    const int32_t spacing = LossSpacing(state.loss_flaps);
    state.loss_quiet = std::min(state.loss_quiet + 1, 2 * LossSpacing(kMaxLossFlaps));
    if (state.loss_flaps > 0 && state.loss_quiet >= 2 * spacing) {
        // Quiet for long enough: the link has settled, news may come sooner again.
        --state.loss_flaps;
        state.loss_quiet = LossSpacing(state.loss_flaps);
    }
    if (settings.loss <= 0) {
        state.lossy = false;  // switched off: a lossy state ends without a notice
        return std::nullopt;
    }
    // A change told too soon after the last one is a share hovering about the
    // threshold: it waits, and is told only if it still holds then.
    if (state.loss_quiet < spacing) return std::nullopt;
    // Whole numbers on both sides, so that the per cents are compared exactly.
    const int32_t lost_percents = std::popcount(state.loss_bits) * 100;
    if (!state.lossy) {
        // Told at an answer: a run of losses may yet become a down, which
        // tells more, and a clean outage is not "loss that comes and goes".
        if (sample < 0 || held) return std::nullopt;
        if (state.loss_samples < kLossMinSamples || lost_percents < settings.loss * state.loss_samples)
            return std::nullopt;
        state.lossy = true;
        state.loss_quiet = 0;
        return AlertKind::kLossy;
    }
    // Under half the threshold, not just under it, so that a share hovering
    // about the threshold is not told again and again.
    if (lost_percents * 2 >= settings.loss * state.loss_samples) return std::nullopt;
    state.lossy = false;
    state.loss_quiet = 0;
    state.loss_flaps = std::min(state.loss_flaps + 1, kMaxLossFlaps);
    return AlertKind::kLossNormal;
}

}  // namespace

void StepTargetAlert(TargetAlertState& state, int32_t sample, int32_t warn_ms, int64_t at_ms,
                     const AlertSettings& settings, size_t target, std::vector<AlertEvent>& events, bool held) {
    const bool was_down = state.down;
    int64_t down_ms = 0;
    if (const auto kind = StepRuns(state, sample, warn_ms, at_ms, settings, held, down_ms)) {
        events.push_back(AlertEvent{*kind, target, down_ms});
    }
    if (const auto kind = StepLoss(state, sample, was_down, settings, held)) {
        events.push_back(AlertEvent{*kind, target});
    }
}

void StartAlertHold(TargetAlertState& state) {
    state.slow_run = 0;
    state.normal_run = 0;
    state.loss_bits = 0;
    state.loss_samples = 0;
}

void EndAlertHold(TargetAlertState& state, int64_t at_ms, size_t target, std::vector<AlertEvent>& events) {
    if (!state.down || !state.down_held) return;
    state.down_held = false;
    state.down_told = true;  // its back up is news now
    events.push_back(AlertEvent{AlertKind::kDown, target, at_ms - state.first_lost_at_ms, true});
}

std::vector<TargetAlertState> CarryAlertStates(const std::vector<Target>& before,
                                               const std::vector<TargetAlertState>& states,
                                               const std::vector<Target>& after) {
    return CarryByTarget(before, states, after);
}

}  // namespace morvane
