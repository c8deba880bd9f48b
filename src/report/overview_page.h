// The overview of the last 30 days as one self-contained HTML page: per target
// a strip of days by hours coloured by loss and slowness, and per day its
// numbers with a link to the day's page. No script, nothing fetched, every
// text from the files escaped, as on the day page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/texts.h"
#include "report/day_summary_file.h"

namespace morvane {

// Grid geometry in CSS pixels: a row per day, a cell per hour.
inline constexpr int32_t kOverviewCell = 14;
inline constexpr int32_t kOverviewGridLeft = 84;  // room for the day's date
inline constexpr int32_t kOverviewGridTop = 18;   // room for the hours above

struct OverviewDay {
    std::string day;      // "2024-05-01"
    bool linked = false;  // the day has a page
    DaySummary summary;   // samples == 0 when the day has no rows for this target
    DayHours hours{};
};

struct OverviewTarget {
    std::string label;  // UTF-8, as the day pages show it
    std::string host;
    int32_t warn_ms = 0;
    bool configured = false;
    std::vector<OverviewDay> days;  // oldest first
};

struct OverviewPage {
    std::string generated;  // "2024-05-01 21:07:33"
    std::vector<OverviewTarget> targets;
    Language language = Language::kZh;  // of every text on the page
};

// How an hour looks: no rows; fine; slow (p95 at or above the threshold) or
// some loss; much loss.
enum class HourLevel { kEmpty, kGood, kSlow, kBad };
inline constexpr double kSlowLossPercent = 1.0;  // this much loss makes an hour look slow
inline constexpr double kBadLossPercent = 5.0;   // and this much, bad

HourLevel RateHour(const HourCell& cell, int32_t warn_ms);

std::string BuildOverviewPage(const OverviewPage& page);

}  // namespace morvane
