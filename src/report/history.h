// Looking back: the pages of the past days of the last 30, each linked to its
// neighbours, made from summaries kept beside them so that a day's files are
// read only once, and the overview page of those 30 days.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "report/day_summary_file.h"
#include "report/overview_page.h"
#include "report/report_page.h"

namespace morvane {

inline constexpr int32_t kHistoryDays = 30;  // today and the 29 days before it

// The day `delta` days after `day` ("2024-05-01"); empty when `day` is no date.
std::string AddDays(const std::string& day, int32_t delta);

// The configured targets as a summary records them: a summary made for other
// targets (another threshold, another order) is made afresh.
std::string TargetsKey(const std::vector<Target>& targets);

// Works out every section's numbers once, for its page and for the overview:
// the sections become reduced (their samples are let go, kept for the detail
// view in `detail_timeline` and each section's `detail`) and the returned
// summaries carry the same numbers plus the hourly cells.
std::vector<SummarySection> ReduceSections(std::vector<ReportSection>& sections, std::string& detail_timeline);

// The overview from each day's sections (`by_day` and `linked` beside `days`,
// oldest first, today last): a row per label and host, as the day pages have
// a section per label and host, so two targets under one label and the rows of
// a host edited during the month each keep their own. Today's sections come
// first in their order, then those of past days only, by label and host.
OverviewPage MakeOverview(const std::vector<std::string>& days, const std::vector<std::vector<SummarySection>>& by_day,
                          const std::vector<bool>& linked, const std::string& generated, Language language);

// Writes the pages of the past days that lack one or whose page is out of
// date (older than its files, made from other targets, linking to other
// neighbours, or in another language than today's), keeping each such day's
// summary; then today's page `today` (always) and the overview, all in
// today.language. Returns today's page's path, or an empty string
// when it could not be written.
std::string WriteReports(const std::vector<Target>& targets, const std::string& directory, ReportPage today);

}  // namespace morvane
