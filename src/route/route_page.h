// A route check as one self-contained HTML page: per target a heading, the
// line that says where loss starts, and the hop table with that hop
// highlighted. Same head as the day report: no script, nothing fetched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "route/route_table.h"

namespace morvane {

// Every row of a hop table is this tall (CSS pixels), so a row's place on
// screen follows from its index.
inline constexpr int32_t kRouteRowHeight = 22;

// `generated` is the local time of the check, "2024-05-01 10:15:00"; every
// text of the page is in `language`.
std::string BuildRoutePage(const std::vector<RouteTable>& tables, const std::string& generated, Language language);

}  // namespace morvane
