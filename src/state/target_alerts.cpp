// The alert rules, one sample at a time.
#include "state/target_alerts.h"

namespace morvane {

std::optional<AlertKind> StepTargetAlert(TargetAlertState& state, int32_t sample, int32_t warn_ms, int64_t at_ms,
                                         const AlertSettings& settings, int64_t& down_ms) {
    if (sample < 0) {
        if (state.lost_run == 0) state.first_lost_at_ms = at_ms;
        ++state.lost_run;
        // A lost sample breaks a run of slow or of normal answers.
        state.slow_run = 0;
        state.normal_run = 0;
        if (state.down || state.lost_run < settings.lost) return std::nullopt;
        state.down = true;
        state.down_told = state.answered;
        // Down wins over slow: no "normal" is told, and the slow count starts
        // afresh when the target comes back.
        state.slow = false;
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
    }
    state.answered = true;
    state.lost_run = 0;
    if (event) return event;  // the first answer is told as "back up" only; its speed counts below next time

    if (!state.slow) {
        state.slow_run = sample >= warn_ms ? state.slow_run + 1 : 0;
        if (state.slow_run < settings.slow) return std::nullopt;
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

std::vector<TargetAlertState> CarryAlertStates(const std::vector<Target>& before,
                                               const std::vector<TargetAlertState>& states,
                                               const std::vector<Target>& after) {
    std::vector<TargetAlertState> carried(after.size());
    std::vector<bool> taken(before.size(), false);
    for (size_t i = 0; i < after.size(); ++i) {
        for (size_t j = 0; j < before.size() && j < states.size(); ++j) {
            // Each old state goes to one new target at most, so that two lines
            // naming the same target each keep their own counts.
            if (taken[j] || before[j].label != after[i].label || before[j].host != after[i].host) continue;
            carried[i] = states[j];
            taken[j] = true;
            break;
        }
    }
    return carried;
}

}  // namespace morvane
