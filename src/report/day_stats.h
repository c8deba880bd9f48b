// The numbers of the day report: one target's summary over the whole day, and
// the day reduced to one column per pixel of its chart.
#pragma once

#include <cstdint>
#include <vector>

#include "report/day_log.h"

namespace morvane {

struct DaySummary {
    uint64_t samples = 0;
    uint64_t lost = 0;
    // Over the answered samples; -1 when none answered. Percentiles by nearest
    // rank: the smallest value with at least that share of samples at or below it.
    int32_t min_ms = -1;
    int32_t median_ms = -1;
    int32_t p95_ms = -1;
    int32_t p99_ms = -1;
    int32_t max_ms = -1;
    double mean_ms = -1.0;
    double jitter_ms = 0.0;  // mean |difference| of consecutive answered samples, as the panel has it
    int32_t interval_ms = 0;  // the usual gap between samples (median of the gaps above zero)
    // Time at or above the warning threshold: each such answer counts until the
    // next sample, at most the interval in force around that gap (the smaller
    // of the gaps before and after it), so a reload of the interval counts the
    // new one and a gap while the program was off counts one interval.
    int64_t slow_ms = 0;
    // The longest run of consecutive lost samples (the first of equal runs);
    // times of its first and last sample, -1 when nothing was lost.
    uint64_t outage_samples = 0;
    int32_t outage_start_ms = -1;
    int32_t outage_end_ms = -1;
};

// `samples` in file order (the order written): a clock set back repeats an
// hour, and only the file's order keeps its outages in one piece.
DaySummary SummarizeDay(const std::vector<DaySample>& samples, int32_t warn_ms);

void SortByTime(std::vector<DaySample>& samples);

// The samples that fall into one pixel column of the chart.
struct ChartColumn {
    uint32_t answered = 0;
    uint32_t lost = 0;
    int32_t min_ms = -1;     // -1 when nothing answered
    int32_t median_ms = -1;  // nearest rank, as in DaySummary
    int32_t max_ms = -1;
};

// The day (00:00 to 24:00) cut into `columns` equal spans; `samples` in any
// order (a sorted copy is made when they are not in time order).
std::vector<ChartColumn> ReduceToColumns(const std::vector<DaySample>& samples, int32_t columns);

// The value of nearest rank `percent` in `sorted` (not empty).
int32_t NearestRank(const std::vector<int32_t>& sorted, int32_t percent);

// Sorts round-trip times (0 or more) ascending: by counting where the values
// are many and close together, as a day's answers are, else by comparison.
void SortMs(std::vector<int32_t>& values);

}  // namespace morvane
