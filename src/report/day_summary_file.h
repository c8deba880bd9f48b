// The numbers of a past day, kept beside its page as
// <log_dir>/report-YYYY-MM-DD.summary, so that a day's files are read once:
// per section the summary line, 24 hourly cells and the chart's columns, with
// the size and write time of every file they came from. The format is our own
// text, checked strictly and sealed with a checksum: anything doubtful is
// rejected and the day is read again. The day's samples for the page's detail
// view, far larger, lie beside it in <log_dir>/report-YYYY-MM-DD.samples,
// named by their size and checksum in the summary: read only when a past
// page is written again, never to check that a summary is current.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/day_stats.h"

namespace morvane {

// 2: the hourly cells put every row in the hour of its own stamp. Files of
// version 1 may hold the rows after a clock set back in a later hour, so they
// are refused and made again from the logs.
// 3: the page's language is kept with its links, so that a page in another
// language than the one in force is written again.
// 4: every sample is kept for the page's detail view (day_detail.h), in the
// samples file beside it, so that a page written again can still zoom in.
inline constexpr int32_t kDaySummaryVersion = 4;

// One hour of a target's day.
struct HourCell {
    uint32_t samples = 0;
    uint32_t lost = 0;
    int32_t p50_ms = -1;  // over the answered samples, nearest rank; -1 when none answered
    int32_t p95_ms = -1;
};

using DayHours = std::array<HourCell, 24>;

// The hours of the day from its samples, in any order (file order after a
// clock set back): each sample counts in the hour of its own time.
DayHours SummarizeHours(const std::vector<DaySample>& samples);

struct SummarySection {
    std::string label;  // as the page shows it, UTF-8
    std::string host;
    int32_t warn_ms = 0;
    bool configured = false;
    DaySummary summary;
    DayHours hours{};
    std::vector<ChartColumn> columns;  // the chart's columns; empty when the day has no rows for it
    std::string detail{};              // its samples for the detail view, Base64 (day_detail.h)
};

// A day file as it was when the summary was made; `folder` is its label folder.
struct SummaryFileStamp {
    std::string folder;
    uint64_t size = 0;
    int64_t write_time = 0;
};

struct DaySummaryFile {
    std::string day;      // "2024-05-01"
    std::string targets;  // the configured targets it was made for (TargetsKey)
    std::vector<SummaryFileStamp> files;  // sorted by folder
    uint64_t skipped = 0;                 // unreadable rows
    std::string page_prev, page_next;     // the days its page links to, as last written
    std::string page_language;            // LanguageTag of that page
    std::vector<SummarySection> sections;
    std::string detail_timeline{};  // the sections' shared times, Base64 (day_detail.h); in the samples file
    // The samples file that goes with it: its size and checksum, as the summary names them.
    uint64_t samples_size = 0;
    uint64_t samples_sum = 0;
};

// The summary, naming the samples file that EncodeDaySamples makes of the same record.
std::string EncodeDaySummary(const DaySummaryFile& summary);

// False for anything that is not exactly a file EncodeDaySummary wrote with
// this version; `out` is then unspecified. The samples are left empty.
bool DecodeDaySummary(std::string_view bytes, DaySummaryFile& out);

// The samples file: the timeline, then each section's samples, a line each.
std::string EncodeDaySamples(const DaySummaryFile& summary);

// Fills the samples of `summary` (decoded before) from its samples file;
// false, and nothing filled, unless `bytes` is exactly the file it names.
bool DecodeDaySamples(std::string_view bytes, DaySummaryFile& summary);

bool operator==(const HourCell& a, const HourCell& b);
bool operator==(const SummarySection& a, const SummarySection& b);
bool operator==(const SummaryFileStamp& a, const SummaryFileStamp& b);
bool operator==(const DaySummaryFile& a, const DaySummaryFile& b);

}  // namespace morvane
