// The local wall-clock time: the system clock counted in 100-ns ticks since
// 1970, whole seconds turned into local broken-down time, the rest as milliseconds.
#include "platform/wall_clock.h"

#include <chrono>
#include <ctime>

namespace morvane {

WallTime LocalWallNow() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;  // 100 ns
    const int64_t ticks =
        std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
    const int64_t seconds = ticks / 10'000'000;
    const int64_t millisecond = ticks / 10'000 - seconds * 1000;

    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return WallTime{
        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
        local.tm_hour,        local.tm_min,     local.tm_sec,
        static_cast<int32_t>(millisecond),
    };
}

int32_t UtcOffsetMinutes(int64_t unix_ms) {
    const std::time_t t = static_cast<std::time_t>(unix_ms / 1000);
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    localtime_s(&local, &t);
    gmtime_s(&utc, &t);
#else
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
#endif
    // The two broken-down times are at most a day apart: compare them as
    // minutes, with a day more or less where the dates differ.
    int64_t days = 0;
    if (local.tm_year != utc.tm_year) {
        days = local.tm_year > utc.tm_year ? 1 : -1;
    } else {
        days = local.tm_yday - utc.tm_yday;
    }
    const int64_t minutes = days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    return static_cast<int32_t>(minutes);
}

}  // namespace morvane
