// Rendering a snapshot as exposition text. The label set of a target is built
// once and reused for every one of its lines.
#include "metrics/metrics_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "platform/utf.h"

namespace morvane {
namespace {

// "-12.5" -> "-0.0125": the same digits with the point three places left.
std::string ShiftThreeLeft(std::string_view decimal) {
    std::string sign;
    if (!decimal.empty() && decimal.front() == '-') {
        sign = "-";
        decimal.remove_prefix(1);
    }
    const size_t point = decimal.find('.');
    std::string whole(decimal.substr(0, point));
    std::string fraction(point == std::string_view::npos ? std::string_view() : decimal.substr(point + 1));
    if (whole.size() < 4) whole.insert(0, 4 - whole.size(), '0');
    fraction.insert(0, whole.substr(whole.size() - 3));
    whole.resize(whole.size() - 3);
    const size_t first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? "0" : whole.substr(first);
    const size_t last = fraction.find_last_not_of('0');
    fraction.resize(last == std::string::npos ? 0 : last + 1);
    if (whole == "0" && fraction.empty()) return "0";
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

std::string NonFinite(float value) {
    if (std::isnan(value)) return "NaN";
    return value > 0 ? "+Inf" : "-Inf";
}

// The shortest fixed-notation text that reads back as `value`.
std::string ShortestFixed(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string UnsignedText(uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

struct Family {
    const char* name;
    const char* type;
    const char* help;
};

void AppendHeader(std::string& out, const Family& family) {
    out += "# HELP ";
    out += family.name;
    out += ' ';
    out += family.help;
    out += "\n# TYPE ";
    out += family.name;
    out += ' ';
    out += family.type;
    out += '\n';
}

void AppendSample(std::string& out, std::string_view name, std::string_view labels, std::string_view value) {
    out += name;
    if (!labels.empty()) {
        out += '{';
        out += labels;
        out += '}';
    }
    out += ' ';
    out += value;
    out += '\n';
}

const char* ProbeName(MetricsProbe probe) { return probe == MetricsProbe::kTcp ? "tcp" : "icmp"; }

constexpr Family kBuildInfo{"morvane_build_info", "gauge", "The program's version, as a label; always 1."};
constexpr Family kStartTime{"morvane_start_time_seconds", "gauge", "When the program started, Unix time."};
constexpr Family kInterval{"morvane_interval_seconds", "gauge", "Time from the start of one round of probes to the next."};
constexpr Family kLastRound{"morvane_last_round_timestamp_seconds", "gauge",
                            "When the last round of probes ended, Unix time."};
constexpr Family kUp{"morvane_target_up", "gauge", "1 unless the target is down: its last alert_lost probes all lost."};
constexpr Family kLastRtt{"morvane_last_rtt_seconds", "gauge", "Round-trip time of the newest probe; absent while it is lost."};
constexpr Family kAvg{"morvane_window_avg_rtt_seconds", "gauge",
                      "Mean round-trip time of the answered probes among the last 60."};
constexpr Family kJitter{"morvane_window_jitter_seconds", "gauge",
                         "Mean difference between adjacent answered probes among the last 60."};
constexpr Family kLoss{"morvane_window_loss_ratio", "gauge", "Share of the last 60 probes that were lost."};
constexpr Family kWarn{"morvane_warn_threshold_seconds", "gauge", "Round-trip time from which the target shows as slow."};
constexpr Family kProbes{"morvane_probes_total", "counter", "Probes sent to the target since the program started."};
constexpr Family kLost{"morvane_probes_lost_total", "counter", "Probes lost since the program started."};
constexpr Family kRtt{"morvane_rtt_seconds", "histogram", "Round-trip times of the answered probes."};

}  // namespace

std::string EscapeLabelValue(std::string_view bytes) {
    const std::string text = IsValidUtf8(bytes) ? std::string(bytes) : Utf16ToUtf8(Utf8ToUtf16(bytes));
    std::string out;
    out.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string MillisAsSeconds(int64_t ms) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, ms);
    return ShiftThreeLeft(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

std::string MillisAsSeconds(float ms) {
    if (!std::isfinite(ms)) return NonFinite(ms);
    return ShiftThreeLeft(ShortestFixed(ms));
}

std::string RatioText(float ratio) {
    if (!std::isfinite(ratio)) return NonFinite(ratio);
    const std::string text = ShortestFixed(ratio);
    return text == "-0" ? "0" : text;
}

std::string RenderMetricsText(const MetricsSnapshot& snapshot) {
    // Each served target's label set, written once.
    std::vector<std::pair<const TargetMetrics*, std::string>> served;
    served.reserve(snapshot.targets.size());
    // Duplicates are judged on the label set as written: bytes that differ
    // only where they are not valid text all come out as U+FFFD.
    std::set<std::string> seen;
    for (const TargetMetrics& t : snapshot.targets) {
        std::string labels = "target=\"" + EscapeLabelValue(Utf16ToUtf8(t.label)) + "\",host=\"" +
                             EscapeLabelValue(t.host) + "\",probe=\"" + ProbeName(t.probe) + "\"";
        if (!seen.insert(labels).second) continue;
        served.emplace_back(&t, std::move(labels));
    }

    std::string out;
    out.reserve(1024 + served.size() * 3072);
    AppendHeader(out, kBuildInfo);
    AppendSample(out, kBuildInfo.name, "version=\"" + EscapeLabelValue(snapshot.version) + "\"", "1");
    AppendHeader(out, kStartTime);
    AppendSample(out, kStartTime.name, "", MillisAsSeconds(snapshot.start_time_ms));
    AppendHeader(out, kInterval);
    AppendSample(out, kInterval.name, "", MillisAsSeconds(int64_t{snapshot.interval_ms}));
    AppendHeader(out, kLastRound);
    AppendSample(out, kLastRound.name, "", MillisAsSeconds(snapshot.last_round_end_ms));

    // One family after the other, each over every served target; `value` gives
    // a target's text, or nothing when the target has no sample in the family.
    const auto family = [&](const Family& f, const auto& value) {
        AppendHeader(out, f);
        for (const auto& [t, labels] : served) {
            const std::string text = value(*t);
            if (!text.empty()) AppendSample(out, f.name, labels, text);
        }
    };
    family(kUp, [](const TargetMetrics& t) { return std::string(t.up ? "1" : "0"); });
    family(kLastRtt, [](const TargetMetrics& t) {
        return t.last_ms < 0 ? std::string() : MillisAsSeconds(int64_t{t.last_ms});
    });
    family(kAvg, [](const TargetMetrics& t) { return t.avg_ms < 0 ? std::string() : MillisAsSeconds(t.avg_ms); });
    family(kJitter,
           [](const TargetMetrics& t) { return t.avg_ms < 0 ? std::string() : MillisAsSeconds(t.jitter_ms); });
    family(kLoss, [](const TargetMetrics& t) { return t.window_samples <= 0 ? std::string() : RatioText(t.loss); });
    family(kWarn, [](const TargetMetrics& t) { return MillisAsSeconds(int64_t{t.warn_ms}); });
    family(kProbes, [](const TargetMetrics& t) { return UnsignedText(t.counters.probes); });
    family(kLost, [](const TargetMetrics& t) { return UnsignedText(t.counters.lost); });

    static const std::vector<std::string> bounds = [] {
        std::vector<std::string> b;
        for (const int32_t ms : kRttBucketBoundsMs) b.push_back(",le=\"" + MillisAsSeconds(int64_t{ms}) + "\"");
        b.push_back(",le=\"+Inf\"");
        return b;
    }();
    AppendHeader(out, kRtt);
    for (const auto& [t, labels] : served) {
        uint64_t cumulative = 0;
        for (size_t i = 0; i < kRttBuckets; ++i) {
            cumulative += t->counters.rtt.counts[i];
            AppendSample(out, "morvane_rtt_seconds_bucket", labels + bounds[i], UnsignedText(cumulative));
        }
        AppendSample(out, "morvane_rtt_seconds_sum", labels, MillisAsSeconds(t->counters.rtt.sum_ms));
        AppendSample(out, "morvane_rtt_seconds_count", labels, UnsignedText(cumulative));
    }
    return out;
}

}  // namespace morvane
