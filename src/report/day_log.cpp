// Parsing the rows of a day file and gathering them per label.
#include "report/day_log.h"

#include <utility>

namespace morvane {

namespace {

constexpr std::string_view kHeaderLine = "timestamp,label,host,rtt_ms,status";
constexpr size_t kFields = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number written by the digits at text[at, at+count); false if any is no digit.
bool Digits(std::string_view text, size_t at, size_t count, int32_t& value) {
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!IsDigit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "2024-05-01 12:34:56.789" of `day` as milliseconds since local midnight.
bool ParseTimestamp(std::string_view text, std::string_view day, int32_t& ms_of_day) {
    if (text.size() != 23 || text.substr(0, 10) != day || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
        text[19] != '.') {
        return false;
    }
    int32_t hour = 0, minute = 0, second = 0, milli = 0;
    if (!Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second) ||
        !Digits(text, 20, 3, milli)) {
        return false;
    }
    if (hour > 23 || minute > 59 || second > 60) return false;
    const int32_t ms = ((hour * 60 + minute) * 60 + second) * 1000 + milli;
    // A leap second stays inside the day.
    ms_of_day = ms < kMsPerDay ? ms : kMsPerDay - 1;
    return true;
}

// A signed decimal of at most nine digits: what the log writes for a sample.
bool ParseRtt(std::string_view text, int32_t& rtt) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 9) return false;
    int32_t value = 0;
    if (!Digits(text, 0, text.size(), value)) return false;
    rtt = negative ? -value : value;
    return true;
}

// Splits `line` into CSV fields. A field that starts with a double quote runs
// to its closing quote (doubled quotes inside stand for one) and is unquoted
// into `scratch`, whose capacity was reserved so the views stay valid.
bool SplitFields(std::string_view line, std::string_view (&fields)[kFields], std::string& scratch) {
    size_t count = 0;
    size_t at = 0;
    for (;;) {
        if (count == kFields) return false;
        std::string_view field;
        if (at < line.size() && line[at] == '"') {
            const size_t start = scratch.size();
            size_t i = at + 1;
            for (;; ++i) {
                if (i >= line.size()) return false;  // no closing quote: a torn row
                if (line[i] != '"') {
                    scratch.push_back(line[i]);
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    scratch.push_back('"');
                    ++i;
                } else {
                    break;
                }
            }
            field = std::string_view(scratch).substr(start);
            at = i + 1;
            if (at < line.size() && line[at] != ',') return false;
        } else {
            const size_t comma = line.find(',', at);
            const size_t end = comma == std::string_view::npos ? line.size() : comma;
            field = line.substr(at, end - at);
            at = end;
        }
        fields[count++] = field;
        if (at >= line.size()) break;
        ++at;  // past the comma
        if (at == line.size()) {
            // A trailing comma leaves an empty last field.
            if (count == kFields) return false;
            fields[count++] = std::string_view();
            break;
        }
    }
    return count == kFields;
}

}  // namespace

RowKind ParseLogRow(std::string_view line, std::string_view day, RowView& row, std::string& scratch) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return RowKind::kBlank;
    if (line == kHeaderLine) return RowKind::kHeader;
    scratch.clear();
    scratch.reserve(line.size());
    std::string_view fields[kFields];
    if (!SplitFields(line, fields, scratch)) return RowKind::kUnreadable;
    int32_t ms = 0;
    int32_t rtt = 0;
    if (!ParseTimestamp(fields[0], day, ms) || !ParseRtt(fields[3], rtt)) return RowKind::kUnreadable;
    if (fields[4] != (rtt >= 0 ? std::string_view("OK") : std::string_view("TIMEOUT"))) return RowKind::kUnreadable;
    row.ms_of_day = ms;
    row.label = fields[1];
    row.host = fields[2];
    row.rtt_ms = rtt < 0 ? -1 : rtt;
    return RowKind::kRow;
}

std::string SeriesKey(std::string_view label, std::string_view host) {
    std::string key;
    key.reserve(label.size() + 1 + host.size());
    key.append(label).append(1, '\n').append(host);
    return key;
}

void DayFileReader::Line(std::string_view line) {
    // A file saved by an editor may start with a UTF-8 byte-order mark.
    if (first_line && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    first_line = false;
    RowView row;
    switch (ParseLogRow(line, rows.day, row, scratch)) {
        case RowKind::kRow:
            break;
        case RowKind::kUnreadable:
            ++rows.skipped;
            return;
        default:
            return;
    }
    // Rows come in runs of one label per file, or a few labels in turn:
    // the previous row's series is the likely one.
    if (rows.last >= rows.series.size() || rows.series[rows.last].label != row.label ||
        rows.series[rows.last].host != row.host) {
        std::string key = SeriesKey(row.label, row.host);
        const auto found = rows.index.find(key);
        if (found != rows.index.end()) {
            rows.last = found->second;
        } else {
            rows.last = rows.series.size();
            rows.series.push_back(LabelSeries{std::string(row.label), std::string(row.host), {}});
            rows.index.emplace(std::move(key), rows.last);
        }
    }
    rows.series[rows.last].samples.push_back(DaySample{row.ms_of_day, row.rtt_ms});
}

void DayFileReader::Feed(std::string_view chunk) {
    while (!chunk.empty()) {
        const size_t end = chunk.find('\n');
        const std::string_view piece = chunk.substr(0, end);
        if (overlong) {
            // Skipping the rest of a line that was already counted.
        } else if (partial.size() + piece.size() > kMaxRowBytes) {
            overlong = true;
            first_line = false;
            partial.clear();
            partial.shrink_to_fit();
            ++rows.skipped;
        } else if (end != std::string_view::npos && partial.empty()) {
            Line(piece);  // the whole line lies in this chunk: no copy
        } else {
            partial.append(piece);
            if (end != std::string_view::npos) {
                Line(partial);
                partial.clear();
            }
        }
        if (end == std::string_view::npos) break;
        overlong = false;
        chunk.remove_prefix(end + 1);
    }
}

void DayFileReader::Finish() {
    if (!overlong && !partial.empty()) Line(partial);
    partial.clear();
    overlong = false;
}

}  // namespace morvane
