// The day report as one self-contained HTML page: a chart (inline SVG) and a
// summary line per target, readable without script, and every sample of the
// day (day_detail.h) for the page's own script, which zooms in on a span of
// it. No style sheet, script, font or picture is fetched. Every text that
// comes from a log file or config.ini is escaped, and the page lets no script
// run but its own (by its hash) on its own account as well.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/texts.h"
#include "report/day_log.h"
#include "report/day_stats.h"

namespace morvane {

// Chart geometry, in CSS pixels: the plot is one pixel column per span of the day.
inline constexpr int32_t kChartColumns = 960;  // 90 s of the day per column
inline constexpr int32_t kPlotHeight = 180;
inline constexpr int32_t kPlotLeft = 48;
inline constexpr int32_t kPlotTop = 22;  // room above for the unit and the marks of clipped answers
inline constexpr int32_t kLossStrip = 6;  // red marks just below the plot
inline constexpr int32_t kSvgWidth = kPlotLeft + kChartColumns + 16;
inline constexpr int32_t kSvgHeight = kPlotTop + kPlotHeight + kLossStrip + 22;

// One chart of the page.
struct ReportSection {
    std::string label;     // as shown: the configured label, or the label column, UTF-8
    std::string host;
    int32_t warn_ms = 0;
    bool configured = false;  // a target of config.ini, rather than a label found only in the files
    std::vector<DaySample> samples;  // in time order
    // A past day's numbers as kept in its summary: then `samples` is empty and
    // the page shows these instead of working them out.
    bool reduced = false;
    DaySummary summary{};
    std::vector<ChartColumn> columns{};  // kChartColumns of them, or none when the day has no rows
    std::string detail{};  // a reduced section's samples for the detail view (day_detail.h), Base64
};

struct ReportPage {
    std::string day;        // "2024-05-01"
    std::string generated;  // "2024-05-01 21:07:33"
    uint64_t skipped = 0;   // unreadable rows in the day's files
    bool logging = true;    // enable_log in force
    std::vector<ReportSection> sections;
    uint64_t unreadable_files = 0;  // day files that could not be opened or read to their end
    // The neighbouring days that have pages ("2024-04-30"), empty for none,
    // and whether to link the overview of the last 30 days.
    std::string prev_day{}, next_day{};
    bool overview = true;
    // The day's route check pages in the log folder, "route-2024-05-01-101500.html"
    // or with "-<label folder>" for a check after a target went down; sorted.
    std::vector<std::string> route_pages{};
    Language language = Language::kZh;  // of every text on the page
    // The reduced sections' shared times for the detail view (day_detail.h);
    // when empty, the page encodes the samples of the sections that have them.
    std::string detail_timeline{};
};

// A file name as a relative link's path: every byte but letters, digits and
// "-._~" as %XX, so that "#", "%", "?" or a space in a label's page name
// still opens that page. Put it through HtmlEscape as well (it stays as it is).
std::string UrlPathEscape(std::string_view name);

std::string HtmlEscape(std::string_view text);

// A page's start up to its <body>: UTF-8 in `language`, a policy that forbids
// fetches and every script but the one of `script_hash` ("sha256-…", none
// when empty), the escaped title and the page's own style sheet.
// `body_attributes` is markup the page made (" data-day=\"…\"").
std::string PageHead(Language language, std::string_view title, std::string_view style,
                     std::string_view script_hash = {}, std::string_view body_attributes = {});

// A text of the table as HTML element content: "&", "<" and ">" escaped, then
// each "{n}" replaced by the n-th piece of `markup` as it is (markup that the
// page made, never a file's text).
std::string PageText(Language language, TextId id, std::initializer_list<std::string_view> markup = {});

// A page's end: the program's name and version, then the closing tags.
std::string PageFoot();

// The top of the chart's scale: the 99th percentile with some room, rounded up
// to 1, 2 or 5 times a power of ten, so that a few spikes do not flatten the
// day. The warning threshold is included unless it lies far above the traffic.
int32_t ChartScaleMs(int32_t p99_ms, int32_t warn_ms);

// "h:mm:ss" of a time of day or a duration in milliseconds.
std::string ClockText(int64_t ms);

std::string BuildReportPage(const ReportPage& page);

}  // namespace morvane
