// The .prom file for a textfile collector: the metrics text written at most
// every kMetricsFilePeriod, each time whole under a temporary name beside it,
// forced to disk and then moved over the name, so a reader sees the old text
// or the new one, never a part. The file is never written in place: when the
// move is refused (a reader holds the file) it is tried a few times and then
// that round is skipped. At the end the file is removed; when a reader holds
// it so that it cannot be, it is left saying that the program ended (no
// samples) rather than showing the last numbers for good. The file system is
// reached through MetricsFileOps (metrics_file_win.h on Windows, fakes in the tests).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "metrics/metrics_snapshot.h"

namespace morvane {

inline constexpr std::chrono::seconds kMetricsFilePeriod{10};
inline constexpr int kMetricsFileMoveAttempts = 3;
inline constexpr std::chrono::milliseconds kMetricsFileMovePause{30};  // between attempts
// A collector reads the file in a moment: the removal at the end is tried
// this many times before the file is rewritten to say the program ended.
inline constexpr int kMetricsFileRemoveAttempts = 5;
inline constexpr std::chrono::milliseconds kMetricsFileRemovePause{50};  // between attempts

// What a file that could not be removed says at the end: valid exposition
// text without a sample, so the collector shows no stale numbers, and its
// modification time, which stops moving, tells that the program is gone.
inline constexpr std::string_view kEndedMetricsText = "# morvane has ended: no numbers until it runs again\n";

struct MetricsFileOps {
    // Creates or empties the file, writes `bytes` and forces them to disk; false on any failure.
    std::function<bool(const std::string& path, std::string_view bytes)> write_flushed;
    // Puts `from` in the place of `to` in one step; false when refused.
    std::function<bool(const std::string& from, const std::string& to)> replace;
    // False while the file stands; a missing file is no error.
    std::function<bool(const std::string& path)> remove;
    // Writes `bytes` over the file where it is, sharing it with its readers;
    // false when the file is missing or cannot be written.
    std::function<bool(const std::string& path, std::string_view bytes)> rewrite_in_place;
    std::function<void(std::chrono::milliseconds)> pause;
};

struct MetricsFileState {
    std::string path;  // the file being kept; empty for none
    std::chrono::steady_clock::time_point next_write{};  // no write before
};

// Where the text goes first: beside the file, under a name a collector of
// "*.prom" does not read.
std::string TemporaryMetricsFile(const std::string& path);

// Called on every turn of the metrics thread with the file wanted now (a full
// path, or empty for none) and the newest snapshot (null before the first
// round). Another file than before: the old one and its temporary are removed
// and the new one is written at once. True when the file was written this turn.
bool StepMetricsFile(MetricsFileState& state, const std::string& wanted, const MetricsSnapshot* snapshot,
                     std::chrono::steady_clock::time_point now, const MetricsFileOps& ops);

// At the end of the run (or of this file): the file and its temporary are
// removed. A file a reader keeps from removal is tried again a few times and
// then left holding kEndedMetricsText, if it can be written.
void EndMetricsFile(MetricsFileState& state, const MetricsFileOps& ops);

}  // namespace morvane
