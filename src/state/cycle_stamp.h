// The time stamp of one monitor cycle, shared by every row of that cycle.
#pragma once

#include <string>

namespace morvane {

struct CycleStamp {
    std::string day;        // "2024-03-09": local date, names the day's CSV file
    std::string timestamp;  // "2024-03-09 14:05:07.042": local time with milliseconds
};

}  // namespace morvane
