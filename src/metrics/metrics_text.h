// The metrics as the Prometheus text exposition format (version 0.0.4), the
// text every scraper of that family reads: served over HTTP and written to the
// .prom file alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "metrics/metrics_snapshot.h"

namespace morvane {

// The whole text: each family's HELP and TYPE once before its samples, LF line
// ends and a final LF, label values escaped and made valid UTF-8. Of two
// targets whose labels are written as the same text only the first is served:
// a duplicate series would make the whole scrape fail.
std::string RenderMetricsText(const MetricsSnapshot& snapshot);

// A label value's text: bytes that are not UTF-8 become U+FFFD; \, " and line
// feed are escaped.
std::string EscapeLabelValue(std::string_view bytes);

// Numbers, locale-free and exact. Milliseconds are shown as seconds by moving
// the decimal point of their own shortest decimal text three places, so 12 ms
// is "0.012" and 1500 ms "1.5", never 0.012000000000000001.
std::string MillisAsSeconds(int64_t ms);
std::string MillisAsSeconds(float ms);  // the shortest text that reads back as the same float, shifted
std::string RatioText(float ratio);      // the shortest text that reads back as the same float

}  // namespace morvane
