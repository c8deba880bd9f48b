// The summary file's text: one record per line, fields split by tabs, texts
// escaped, doubles as their bit patterns (exact both ways), and a last line
// with a 64-bit FNV-1a sum of everything before it, so that a torn or damaged
// file is never read as numbers.
#include "report/day_summary_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <numeric>
#include <tuple>

namespace morvane {

namespace {

// Turns a past day's numbers into sealed text and back, and compares two such sets.
// EncodeDaySummary pushes its records through one Writer, whose buffer is also what the closing
// sum is taken over. DecodeDaySummary checks that sum with one Reader, then walks the body with a
// second one that expects the same records in the same order. SummarizeHours supplies the hourly
// cells that the records carry. The record order is thus a contract between the two functions: a
// field added, moved or dropped on one side must change on the other, along with Tie and
// kDaySummaryVersion.
constexpr std::string_view kMagic = "morvane-day-summary";

// 64 bits, where the log's folder names make do with 32 (log_names.h).
uint64_t Fnv1a(std::string_view bytes) {
    // The cast keeps bytes of 0x80 and above from being sign-extended where char is signed; that
    // would flip the upper bits of the hash and make the sum depend on the platform.
    return std::accumulate(bytes.begin(), bytes.end(), uint64_t{14695981039346656037ull}, [](uint64_t hash, char c) {
        return (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    });
}

bool EscapedByWriter(unsigned char byte) { return byte < 0x20 || byte == 0x7f || byte == '\\'; }

// Tabs, line ends, backslashes and other control bytes as \xHH.
std::string EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (EscapedByWriter(byte)) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Lower case alone is accepted, since %02x and %016llx write nothing else.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only EscapeText's spelling: a byte it writes as itself is refused as an escape.
bool UnescapeText(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) return false;
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
        const int high = HexDigit(text[i + 2]);
        const int low = HexDigit(text[i + 3]);
        if (high < 0 || low < 0) return false;
        const auto escaped = static_cast<unsigned char>(high * 16 + low);
        if (!EscapedByWriter(escaped)) return false;
        out.push_back(static_cast<char>(escaped));
        i += 3;
    }
    return true;
}

// std::to_string's spelling only: no sign but a minus, no leading zero, no "-0".
template <class Int>
bool ParseInt(std::string_view text, Int& value) {
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || (digits.front() == '0' && text.size() > 1)) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseHex64(std::string_view text, uint64_t& value) {
    // Exactly 16 digits fill the 64 bits, so the shifts below cannot push a digit out.
    if (text.size() != 16) return false;
    value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    return true;
}

std::string Hex64(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Writing: a record is its fields joined by tabs.
struct Writer {
    std::string out;
    template <class... Fields>
    void Record(std::string_view kind, const Fields&... fields) {
        // The fold runs left to right, so fields land in argument order, each with a tab before
        // it. An empty text leaves nothing between its tabs and is read back as an empty field.
        out += kind;
        ((out += '\t', Add(fields)), ...);
        out += '\n';
    }
    void Add(const std::string& text) { out += EscapeText(text); }
    // The bits go out as 16 hex digits: 1.0 becomes 3ff0000000000000. Without this overload the
    // template would take doubles and std::to_string would round them to six decimals.
    void Add(double value) { out += Hex64(std::bit_cast<uint64_t>(value)); }
    template <class Int>
    void Add(Int value) {
        out += std::to_string(value);
    }
};

// Reading: one line at a time, split into its fields; any surprise fails the whole file.
struct Reader {
    // The views point into the caller's bytes, which must outlive the reader. `rest` has to stay
    // declared before `lines_left`, whose initializer counts the line ends in it.
    std::string_view rest;
    std::vector<std::string_view> fields;
    size_t lines_left = static_cast<size_t>(std::count(rest.begin(), rest.end(), '\n'));

    // Takes the next line off `rest` even when it turns out to be the wrong one. `count` leaves
    // out the kind: a "file" record with count 3 must split into four fields. Tabs inside texts
    // are escaped, so each tab found here is a separator.
    bool Next(std::string_view kind, size_t count) {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        --lines_left;
        fields.clear();
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        return fields.size() == count + 1 && fields[0] == kind;
    }
    // The Get overloads index `fields` unchecked; Next must have confirmed the number of fields
    // first.
    template <class Int>
    bool Get(size_t i, Int& value) const {
        return ParseInt(fields[i], value);
    }
    bool Get(size_t i, std::string& value) const { return UnescapeText(fields[i], value); }
    bool Get(size_t i, double& value) const {
        uint64_t bits = 0;
        if (!ParseHex64(fields[i], bits)) return false;
        value = std::bit_cast<double>(bits);
        return true;
    }
    bool Get(size_t i, bool& value) const {
        if (fields[i] != "0" && fields[i] != "1") return false;
        value = fields[i] == "1";
        return true;
    }
    // Every field after the kind, in order.
    template <class... Values>
    bool All(std::string_view kind, Values&... values) {
        // Once Next has matched the count, the indexes 1 to sizeof...(Values) are in range. The
        // fold stops at the first field that fails, leaving the later values as they were.
        if (!Next(kind, sizeof...(Values))) return false;
        size_t i = 1;
        return (Get(i++, values) && ...);
    }
};

// A tuple of references for comparing, valid as long as `s` lives. A field missing here is ignored
// by the equality below.
auto Tie(const DaySummary& s) {
    return std::tie(s.samples, s.lost, s.min_ms, s.median_ms, s.p95_ms, s.p99_ms, s.max_ms, s.mean_ms, s.jitter_ms,
                    s.interval_ms, s.slow_ms, s.outage_samples, s.outage_start_ms, s.outage_end_ms);
}

auto Tie(const ChartColumn& c) { return std::tie(c.answered, c.lost, c.min_ms, c.median_ms, c.max_ms); }

// The count fields must stay within what a day can hold. A count is also
// never more than the lines left could hold, and the vectors grow record by
// record: a small sealed file cannot make the reader allocate more than its
// own records take.
constexpr size_t kMaxRecords = 1'000'000;
constexpr size_t kLinesPerSection = 2 + 24 + 1;  // section, stats, the hours, columns

}  // namespace

DayHours SummarizeHours(const std::vector<DaySample>& samples) {
    DayHours hours{};
    constexpr int32_t kMsPerHour = kMsPerDay / 24;
    // Each row counts in the hour of its own stamp: after a clock set back the
    // file repeats an hour, so the order of the rows is no order of time.
    std::array<std::vector<int32_t>, 24> answered;
    for (const DaySample& sample : samples) {
        const auto hour = static_cast<size_t>(std::clamp(sample.ms_of_day / kMsPerHour, 0, 23));
        HourCell& cell = hours[hour];
        ++cell.samples;
        if (sample.rtt_ms < 0) {
            ++cell.lost;
        } else {
            answered[hour].push_back(sample.rtt_ms);
        }
    }
    for (size_t hour = 0; hour < hours.size(); ++hour) {
        std::vector<int32_t>& values = answered[hour];
        if (values.empty()) continue;
        SortMs(values);
        hours[hour].p50_ms = NearestRank(values, 50);
        hours[hour].p95_ms = NearestRank(values, 95);
    }
    return hours;
}

std::string EncodeDaySummary(const DaySummaryFile& summary) {
    Writer w;
    w.out.reserve(4096 + summary.sections.size() * 24 * 1024);
    w.Record(kMagic, kDaySummaryVersion);
    w.Record("day", summary.day);
    w.Record("targets", summary.targets);
    w.Record("page", summary.page_prev, summary.page_next, summary.page_language);
    w.Record("skipped", summary.skipped);
    w.Record("files", summary.files.size());
    for (const SummaryFileStamp& file : summary.files) w.Record("file", file.folder, file.size, file.write_time);
    w.Record("sections", summary.sections.size());
    for (const SummarySection& section : summary.sections) {
        const DaySummary& s = section.summary;
        w.Record("section", section.label, section.host, section.warn_ms, section.configured ? 1 : 0);
        w.Record("stats", s.samples, s.lost, s.min_ms, s.median_ms, s.p95_ms, s.p99_ms, s.max_ms, s.mean_ms,
                 s.jitter_ms, s.interval_ms, s.slow_ms, s.outage_samples, s.outage_start_ms, s.outage_end_ms);
        for (const HourCell& h : section.hours) w.Record("hour", h.samples, h.lost, h.p50_ms, h.p95_ms);
        w.Record("columns", section.columns.size());
        for (const ChartColumn& c : section.columns) w.Record("c", c.answered, c.lost, c.min_ms, c.median_ms, c.max_ms);
    }
    const std::string samples = EncodeDaySamples(summary);
    w.Record("samples", samples.size(), Hex64(Fnv1a(samples)));
    w.Record("sum", Hex64(Fnv1a(w.out)));
    return std::move(w.out);
}

bool DecodeDaySummary(std::string_view bytes, DaySummaryFile& out) {
    // The sum first: nothing of a damaged file is parsed at all.
    if (bytes.size() < 22 || bytes.back() != '\n') return false;
    const size_t last = bytes.rfind('\n', bytes.size() - 2);
    const std::string_view body = last == std::string_view::npos ? std::string_view() : bytes.substr(0, last + 1);
    Reader sum{bytes.substr(body.size()), {}};
    uint64_t stated = 0;
    if (body.empty() || !sum.Next("sum", 1) || !ParseHex64(sum.fields[1], stated) || stated != Fnv1a(body)) return false;

    Reader r{body, {}};
    int32_t version = 0;
    if (!r.All(kMagic, version) || version != kDaySummaryVersion) return false;
    out = DaySummaryFile{};
    size_t count = 0;
    if (!r.All("day", out.day) || !r.All("targets", out.targets) || !r.All("page", out.page_prev, out.page_next, out.page_language) ||
        !r.All("skipped", out.skipped) || !r.All("files", count) || count > kMaxRecords) {
        return false;
    }
    if (count > r.lines_left) return false;
    for (size_t i = 0; i < count; ++i) {
        SummaryFileStamp& file = out.files.emplace_back();
        if (!r.All("file", file.folder, file.size, file.write_time)) return false;
    }
    if (!r.All("sections", count) || count > kMaxRecords || count > r.lines_left / kLinesPerSection) return false;
    for (size_t i = 0; i < count; ++i) {
        SummarySection& section = out.sections.emplace_back();
        DaySummary& s = section.summary;
        if (!r.All("section", section.label, section.host, section.warn_ms, section.configured) ||
            !r.All("stats", s.samples, s.lost, s.min_ms, s.median_ms, s.p95_ms, s.p99_ms, s.max_ms, s.mean_ms,
                   s.jitter_ms, s.interval_ms, s.slow_ms, s.outage_samples, s.outage_start_ms, s.outage_end_ms)) {
            return false;
        }
        for (HourCell& h : section.hours) {
            if (!r.All("hour", h.samples, h.lost, h.p50_ms, h.p95_ms)) return false;
        }
        size_t columns = 0;
        if (!r.All("columns", columns) || columns > kMaxRecords || columns > r.lines_left) return false;
        for (size_t j = 0; j < columns; ++j) {
            ChartColumn& c = section.columns.emplace_back();
            if (!r.All("c", c.answered, c.lost, c.min_ms, c.median_ms, c.max_ms)) return false;
        }
    }
    std::string samples_sum;
    return r.All("samples", out.samples_size, samples_sum) && ParseHex64(samples_sum, out.samples_sum) && r.rest.empty();
}

std::string EncodeDaySamples(const DaySummaryFile& summary) {
    // Base64 holds no line feed, so a line a piece needs no escaping.
    size_t size = summary.detail_timeline.size() + 1;
    for (const SummarySection& section : summary.sections) size += section.detail.size() + 1;
    std::string out;
    out.reserve(size);
    out += summary.detail_timeline;
    out += '\n';
    for (const SummarySection& section : summary.sections) {
        out += section.detail;
        out += '\n';
    }
    return out;
}

bool DecodeDaySamples(std::string_view bytes, DaySummaryFile& summary) {
    if (bytes.size() != summary.samples_size || Fnv1a(bytes) != summary.samples_sum) return false;
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) return false;
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != summary.sections.size() + 1) return false;
    summary.detail_timeline = lines[0];
    for (size_t i = 0; i < summary.sections.size(); ++i) summary.sections[i].detail = lines[i + 1];
    return true;
}

bool operator==(const HourCell& a, const HourCell& b) {
    return std::tie(a.samples, a.lost, a.p50_ms, a.p95_ms) == std::tie(b.samples, b.lost, b.p50_ms, b.p95_ms);
}

bool operator==(const SummarySection& a, const SummarySection& b) {
    return std::tie(a.label, a.host, a.warn_ms, a.configured, a.hours, a.detail) ==
               std::tie(b.label, b.host, b.warn_ms, b.configured, b.hours, b.detail) &&
           Tie(a.summary) == Tie(b.summary) &&
           std::equal(a.columns.begin(), a.columns.end(), b.columns.begin(), b.columns.end(),
                      [](const ChartColumn& x, const ChartColumn& y) { return Tie(x) == Tie(y); });
}

bool operator==(const SummaryFileStamp& a, const SummaryFileStamp& b) {
    // WriteReports relies on this to tell whether a day's files have changed since its summary was
    // made.
    return std::tie(a.folder, a.size, a.write_time) == std::tie(b.folder, b.size, b.write_time);
}

bool operator==(const DaySummaryFile& a, const DaySummaryFile& b) {
    return std::tie(a.day, a.targets, a.files, a.skipped, a.page_prev, a.page_next, a.page_language, a.sections,
                    a.detail_timeline, a.samples_size, a.samples_sum) ==
           std::tie(b.day, b.targets, b.files, b.skipped, b.page_prev, b.page_next, b.page_language, b.sections,
                    b.detail_timeline, b.samples_size, b.samples_sum);
}

}  // namespace morvane
