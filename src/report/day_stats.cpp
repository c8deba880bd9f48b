// Summary numbers and per-column reduction of one target's day.
#include "report/day_stats.h"

#include <algorithm>
#include <cstdlib>

namespace morvane {

namespace {

size_t RankIndex(size_t count, int32_t percent) {
    const size_t rank = (count * static_cast<size_t>(percent) + 99) / 100;
    return rank == 0 ? 0 : rank - 1;
}

// The gap after sample i, or 0 when it is unknown: after the last sample, or
// across a clock set back.
int64_t GapAfter(const std::vector<DaySample>& samples, size_t i) {
    if (i + 1 >= samples.size()) return 0;
    const int64_t gap = int64_t{samples[i + 1].ms_of_day} - samples[i].ms_of_day;
    return gap > 0 ? gap : 0;
}

// How long sample i stood: its gap, at most the interval in force around it
// (the smaller known gap just before and just after); an unknown gap is taken
// as that interval.
int64_t SlowSpan(const std::vector<DaySample>& samples, size_t i) {
    int64_t around = 0;
    for (const int64_t neighbour : {i > 0 ? GapAfter(samples, i - 1) : 0, GapAfter(samples, i + 1)}) {
        if (neighbour > 0) around = around > 0 ? std::min(around, neighbour) : neighbour;
    }
    const int64_t gap = GapAfter(samples, i);
    if (gap == 0) return around;
    return around > 0 ? std::min(gap, around) : gap;
}

}  // namespace

int32_t NearestRank(const std::vector<int32_t>& sorted, int32_t percent) {
    return sorted[RankIndex(sorted.size(), percent)];
}

void SortMs(std::vector<int32_t>& values) {
    // Below this, or over a range much wider than the count, comparing is cheaper.
    constexpr size_t kCountingFrom = 512;
    if (values.size() < kCountingFrom) {
        std::sort(values.begin(), values.end());
        return;
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const int64_t lowest = *low;
    const auto range = static_cast<size_t>(int64_t{*high} - lowest + 1);
    if (range > 4 * values.size()) {
        std::sort(values.begin(), values.end());
        return;
    }
    std::vector<uint32_t> counts(range, 0);
    for (const int32_t v : values) ++counts[static_cast<size_t>(v - lowest)];
    size_t at = 0;
    for (size_t k = 0; k < range; ++k) {
        std::fill_n(values.begin() + static_cast<std::ptrdiff_t>(at), counts[k], static_cast<int32_t>(lowest + static_cast<int64_t>(k)));
        at += counts[k];
    }
}

void SortByTime(std::vector<DaySample>& samples) {
    const auto earlier = [](const DaySample& a, const DaySample& b) { return a.ms_of_day < b.ms_of_day; };
    // Files are written in time order; only a clock set back or files shared by
    // labels differing in case mix them. Equal times keep the order read.
    if (!std::is_sorted(samples.begin(), samples.end(), earlier)) {
        std::stable_sort(samples.begin(), samples.end(), earlier);
    }
}

DaySummary SummarizeDay(const std::vector<DaySample>& samples, int32_t warn_ms) {
    DaySummary s;
    s.samples = samples.size();
    if (samples.empty()) return s;

    std::vector<int32_t> answered;
    answered.reserve(samples.size());
    std::vector<int32_t> gaps;
    gaps.reserve(samples.size());
    double sum = 0.0;
    double deviation_sum = 0.0;
    uint64_t pairs = 0;
    int32_t previous = -1;  // -1: the chain of answers is broken
    uint64_t run = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const DaySample& sample = samples[i];
        if (i > 0 && sample.ms_of_day > samples[i - 1].ms_of_day) gaps.push_back(sample.ms_of_day - samples[i - 1].ms_of_day);
        if (sample.rtt_ms < 0) {
            ++s.lost;
            previous = -1;
            if (++run > s.outage_samples) {
                s.outage_samples = run;
                s.outage_start_ms = samples[i + 1 - run].ms_of_day;
                s.outage_end_ms = sample.ms_of_day;
            }
            continue;
        }
        run = 0;
        answered.push_back(sample.rtt_ms);
        sum += sample.rtt_ms;
        if (previous >= 0) {
            deviation_sum += std::abs(sample.rtt_ms - previous);
            ++pairs;
        }
        previous = sample.rtt_ms;
    }
    if (!gaps.empty()) {
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(RankIndex(gaps.size(), 50)), gaps.end());
        s.interval_ms = gaps[RankIndex(gaps.size(), 50)];
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].rtt_ms >= warn_ms && samples[i].rtt_ms >= 0) s.slow_ms += SlowSpan(samples, i);
    }
    if (answered.empty()) return s;
    SortMs(answered);
    s.min_ms = answered.front();
    s.max_ms = answered.back();
    s.median_ms = NearestRank(answered, 50);
    s.p95_ms = NearestRank(answered, 95);
    s.p99_ms = NearestRank(answered, 99);
    s.mean_ms = sum / static_cast<double>(answered.size());
    if (pairs > 0) s.jitter_ms = deviation_sum / static_cast<double>(pairs);
    return s;
}

std::vector<ChartColumn> ReduceToColumns(const std::vector<DaySample>& file_order, int32_t columns) {
    std::vector<DaySample> sorted;
    const auto earlier = [](const DaySample& a, const DaySample& b) { return a.ms_of_day < b.ms_of_day; };
    if (!std::is_sorted(file_order.begin(), file_order.end(), earlier)) {
        sorted = file_order;
        SortByTime(sorted);
    }
    const std::vector<DaySample>& samples = sorted.empty() ? file_order : sorted;
    std::vector<ChartColumn> out(static_cast<size_t>(columns));
    std::vector<int32_t> values;
    size_t i = 0;
    while (i < samples.size()) {
        const auto column = static_cast<size_t>(static_cast<int64_t>(samples[i].ms_of_day) * columns / kMsPerDay);
        ChartColumn& c = out[column];
        values.clear();
        // Samples are in time order, so each column is one run of them.
        for (; i < samples.size() &&
               static_cast<size_t>(static_cast<int64_t>(samples[i].ms_of_day) * columns / kMsPerDay) == column;
             ++i) {
            if (samples[i].rtt_ms < 0) {
                ++c.lost;
            } else {
                values.push_back(samples[i].rtt_ms);
            }
        }
        if (values.empty()) continue;
        c.answered = static_cast<uint32_t>(values.size());
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        c.min_ms = *low;
        c.max_ms = *high;
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(RankIndex(values.size(), 50));
        std::nth_element(values.begin(), middle, values.end());
        c.median_ms = *middle;
    }
    return out;
}

}  // namespace morvane
