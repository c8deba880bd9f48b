// Reading one day's CSV log rows back for the day report. Rows are parsed
// field by field (quoted fields as the log writes them) and checked strictly;
// anything else (a torn row, a foreign header, a row of another day) is
// skipped and counted. Files are read as a stream of chunks with a bound on
// the length of a line, so a huge or damaged file never costs more memory
// than its valid rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvane {

inline constexpr int32_t kMsPerDay = 86'400'000;
// Longer lines are no row of this log (its labels and hosts come from
// config.ini lines); they are dropped while they stream by.
inline constexpr size_t kMaxRowBytes = 64 * 1024;

enum class RowKind {
    kRow,         // a sample of the day
    kHeader,      // the log's own header line
    kBlank,       // an empty line
    kUnreadable,  // anything else: skipped and counted
};

// One parsed row. `label` and `host` point into the line or into the scratch
// buffer given to ParseLogRow, so they live as long as both.
struct RowView {
    int32_t ms_of_day = 0;  // local time of the sample, 0 .. kMsPerDay-1
    std::string_view label;
    std::string_view host;
    int32_t rtt_ms = -1;  // -1 (any negative number in the file) for a lost echo
};

// Parses one line (without its line feed; a trailing CR is allowed) of the
// file of `day` ("2024-05-01"). Quoted fields are unquoted into `scratch`.
RowKind ParseLogRow(std::string_view line, std::string_view day, RowView& row, std::string& scratch);

// A sample as the report keeps it.
struct DaySample {
    int32_t ms_of_day;
    int32_t rtt_ms;  // -1 for a lost echo
};

// Every sample of one label column value and host, in the order read. Labels
// that sanitize alike share the label column; the host tells their rows apart.
struct LabelSeries {
    std::string label;  // the label column (sanitized label), UTF-8
    std::string host;
    std::vector<DaySample> samples;
};

// All rows of one day, gathered from any number of files.
struct DayRows {
    std::string day;                  // "2024-05-01"
    std::vector<LabelSeries> series;  // in the order label and host were first met
    uint64_t skipped = 0;             // unreadable lines, overlong ones included
    std::unordered_map<std::string, size_t> index;  // SeriesKey(label, host) -> position in `series`
    size_t last = 0;                                // the series of the previous row, checked first
};

// The key of a label column and host in DayRows::index (no row holds a line feed).
std::string SeriesKey(std::string_view label, std::string_view host);

// Splits a stream of chunks into lines. A line that grows past kMaxRowBytes
// is dropped (and reported once as unreadable) instead of being kept.
struct DayFileReader {
    DayRows& rows;
    std::string partial;   // the start of a line that continues in the next chunk
    bool overlong = false; // the current line is past the bound and being skipped
    bool first_line = true;  // a byte-order mark may lead only the file's first line
    std::string scratch;

    explicit DayFileReader(DayRows& into) : rows(into) {}
    void Feed(std::string_view chunk);
    void Finish();  // the last line, if the file does not end in a line feed
    void Line(std::string_view line);  // one whole line, without its line feed
};

}  // namespace morvane
