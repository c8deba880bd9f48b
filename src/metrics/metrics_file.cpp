// The .prom file's schedule and its replace-never-rewrite rule.
#include "metrics/metrics_file.h"

#include "metrics/metrics_text.h"

namespace morvane {

std::string TemporaryMetricsFile(const std::string& path) { return path + ".tmp"; }

bool StepMetricsFile(MetricsFileState& state, const std::string& wanted, const MetricsSnapshot* snapshot,
                     std::chrono::steady_clock::time_point now, const MetricsFileOps& ops) {
    if (wanted != state.path) {
        EndMetricsFile(state, ops);
        state.path = wanted;
        state.next_write = {};
    }
    if (state.path.empty() || snapshot == nullptr || now < state.next_write) return false;
    state.next_write = now + kMetricsFilePeriod;

    const std::string temporary = TemporaryMetricsFile(state.path);
    if (ops.write_flushed(temporary, RenderMetricsText(*snapshot))) {
        for (int attempt = 1; attempt <= kMetricsFileMoveAttempts; ++attempt) {
            if (ops.replace(temporary, state.path)) return true;
            if (attempt < kMetricsFileMoveAttempts) ops.pause(kMetricsFileMovePause);
        }
    }
    // The file keeps its last whole text until the next round.
    ops.remove(temporary);
    return false;
}

void EndMetricsFile(MetricsFileState& state, const MetricsFileOps& ops) {
    if (state.path.empty()) return;
    ops.remove(TemporaryMetricsFile(state.path));
    bool removed = false;
    for (int attempt = 1; attempt <= kMetricsFileRemoveAttempts && !removed; ++attempt) {
        removed = ops.remove(state.path);
        if (!removed && attempt < kMetricsFileRemoveAttempts) ops.pause(kMetricsFileRemovePause);
    }
    // Not in place during the run, but here there is no next round to fix a
    // reader's torn view, and the last numbers left standing would be worse.
    if (!removed) ops.rewrite_in_place(state.path, kEndedMetricsText);
    state.path.clear();
}

}  // namespace morvane
