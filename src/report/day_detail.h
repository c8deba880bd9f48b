// Every sample of a day, compact enough to go inside the day page, so that
// its script can zoom from the whole day down to a single probe offline.
//
// The samples' times are shared: every target of a round is stamped with the
// round's time, so the page holds one timeline (the sorted times of all its
// sections, a time that a section has twice counted twice) and each section
// holds one code per time of it. Both are zlib streams (RFC 1950, which a
// browser inflates with DecompressionStream("deflate")) in standard Base64:
//
//   timeline: byte 1 (the format), varint M, varint I (the usual gap in ms),
//             then M varints, each the zigzag of the time's distance from its
//             expected time: 0 for the first, else the previous time's grid
//             point + I. The grid point stays on the grid while the distance
//             is within -64..63 ms (a round a little late), and moves to the
//             time itself otherwise (a gap, a reload, a clock set back).
//   section:  byte 1, varint M (the timeline's), then M varints: 0 where the
//             section has no sample at that time, 1 for a lost one, RTT + 2.
//
// Varints are unsigned LEB128 (seven bits a byte, lowest first); the zigzag
// of v is 2v for v >= 0 and -2v - 1 below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/day_log.h"

namespace morvane {

inline constexpr uint8_t kDetailFormat = 1;

struct DayDetail {
    std::string timeline;               // Base64; empty when no section has a sample
    std::vector<std::string> sections;  // Base64, beside the sections given; empty for one without samples
};

// `sections` in file order (or any order): each is sorted by time, stably.
DayDetail EncodeDayDetail(const std::vector<const std::vector<DaySample>*>& sections);

// One section's samples back, in time order (rows of one time in file
// order); false for anything that is not exactly what EncodeDayDetail wrote.
bool DecodeDayDetail(std::string_view timeline, std::string_view section, std::vector<DaySample>& out);

std::string ToBase64(std::string_view bytes);
// False for anything but the standard alphabet with its padding.
bool FromBase64(std::string_view text, std::string& out);

}  // namespace morvane
