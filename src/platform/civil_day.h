// Calendar days without time zones: "YYYY-MM-DD" as a count of days, and
// back, for the day arithmetic of the log folder's names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// A civil date as a day count: 1970-01-01 is 0. Time zones play no part.
using CivilDay = int64_t;

// "YYYY-MM-DD" with exactly that shape and a real calendar date (years 0001
// to 9999, leap years counted); nothing else.
std::optional<CivilDay> ParseCivilDay(std::string_view text);

// "YYYY-MM-DD" of a day count; empty outside the years 0000 to 9999.
std::string CivilDayText(CivilDay day);

}  // namespace morvane
