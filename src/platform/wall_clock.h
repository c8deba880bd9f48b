// The local wall-clock time with milliseconds, read once per monitor cycle to
// stamp its samples. Portable: the system clock and the C runtime's local time.
#pragma once

#include <cstdint>

namespace morvane {

struct WallTime {
    int32_t year;         // e.g. 2024
    int32_t month;        // 1-12
    int32_t day;          // day of month, 1-31
    int32_t hour;         // 0-23
    int32_t minute;       // 0-59
    int32_t second;       // 0-60 (leap second)
    int32_t millisecond;  // 0-999
};

// Now, as local broken-down time.
WallTime LocalWallNow();

// How far local time at Unix time `unix_ms` is ahead of UTC, in minutes
// (+480 in Beijing, -300 in New York in winter), as the C runtime's local
// time has it: the same rules that stamp the log.
int32_t UtcOffsetMinutes(int64_t unix_ms);

}  // namespace morvane
