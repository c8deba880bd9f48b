// Reader of config.ini. Every call starts from the defaults and reads the whole
// file afresh, so a removed or broken line falls back to its default at reload.
#include "config/config_file.h"

#include <limits>
#include <optional>

#include "config/config_text.h"
#include "config/ipv4_text.h"
#include "config/target_address.h"
#include "platform/file_io.h"
#include "platform/utf.h"

namespace morvane {

std::vector<Target> FallbackTargets() {
    return {
        Target{u"CF", kFirstResolver, kDefaultWarnMs},
        Target{u"DNS", kSecondResolver, kDefaultWarnMs},
    };
}

std::string DefaultConfigText() {
    std::string text;
    text += "# Windows 桌面延迟监控配置 (UTF-8)\n";
    text += "x = 80\n";
    text += "y = 80\n";
    text += "interval_ms = 1000\n";
    text += "timeout_ms = 800\n";
    text += "enable_log = true\n";
    text += "log_dir = logs\n";
    text += "# 目标格式: target = 显示名称|主机或IP|预警延迟ms\n";
    text += std::string("target = CF|") + kFirstResolver + "|120\n";
    text += std::string("target = DNS|") + kSecondResolver + "|120\n";
    text += std::string("target = BILI|") + kWebSiteHost + "|120\n";
    return text;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool ParseTargetValue(std::string_view value, Target& target) {
    if (value.empty()) return false;
    const size_t bar = value.find('|');
    if (bar == std::string_view::npos) return false;
    const size_t second = value.find('|', bar + 1);
    const std::string label = Trim(value.substr(0, bar));
    const std::string host =
        Trim(second == std::string_view::npos ? value.substr(bar + 1) : value.substr(bar + 1, second - bar - 1));
    int32_t warn_ms = kDefaultWarnMs;
    if (second != std::string_view::npos) {
        const int32_t parsed = ParseConfigInt(Trim(value.substr(second + 1)));
        if (parsed >= 1) warn_ms = parsed;
    }
    if (label.empty() || !ParseTargetAddress(host)) return false;
    target.label = Utf8ToUtf16(label);
    target.host = host;
    target.warn_ms = warn_ms;
    return true;
}

bool IsLogWordTrue(std::string_view v) { return v == "1" || v == "true" || v == "TRUE" || v == "yes"; }

// Only these words switch notifications off; any other value leaves them on.
bool IsAlertWordOff(std::string_view v) { return v == "off" || v == "false" || v == "0" || v == "no"; }

// The sound is an extra: only these words switch it on.
bool IsAlertWordOn(std::string_view v) { return v == "on" || v == "true" || v == "1" || v == "yes"; }

int32_t ParseKeepDays(std::string_view v) {
    int32_t days = 0;
    for (const char c : v) {
        if (c < '0' || c > '9') return 0;
        days = days * 10 + (c - '0');
        if (days > kMaxLogKeepDays) return 0;  // before it could overflow
    }
    return days;
}

// Like alert_lost, except that 0 is a value (off): a value without digits is
// unreadable and gives the default rather than switching the kind off.
int32_t ParseAlertLoss(std::string_view v) {
    const size_t first = !v.empty() && (v[0] == '+' || v[0] == '-') ? 1 : 0;
    if (first >= v.size() || v[first] < '0' || v[first] > '9') return kDefaultAlertLoss;
    const int32_t percent = ParseConfigInt(v);
    return percent >= 0 && percent <= kMaxAlertLoss ? percent : kDefaultAlertLoss;
}

// 1..65535 in plain digits; anything else is no port, so no server.
uint16_t ParseMetricsPort(std::string_view v) {
    int32_t port = 0;
    if (v.empty()) return 0;
    for (const char c : v) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + (c - '0');
        if (port > 65535) return 0;  // before it could overflow
    }
    return static_cast<uint16_t>(port);
}

// The textfile collector reads only files named *.prom; any other name would be
// written for no reader, so it counts as missing.
bool IsPromFileName(std::string_view v) {
    constexpr std::string_view kSuffix = ".prom";
    if (v.size() <= kSuffix.size()) return false;
    const std::string_view end = v.substr(v.size() - kSuffix.size());
    for (size_t i = 0; i < kSuffix.size(); ++i) {
        const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
        if (c != kSuffix[i]) return false;
    }
    const char before = v[v.size() - kSuffix.size() - 1];
    return before != '/' && before != '\\';
}

// "HH:MM" with one or two digits of hours; nothing when unreadable.
std::optional<int32_t> ParseClockMinute(std::string_view v) {
    const size_t colon = v.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || v.size() - colon != 3) return std::nullopt;
    int32_t hours = 0;
    int32_t minutes = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i == colon) continue;
        if (v[i] < '0' || v[i] > '9') return std::nullopt;
        int32_t& part = i < colon ? hours : minutes;
        part = part * 10 + (v[i] - '0');
    }
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

// "22:00-08:00": both ends, or no quiet span at all (a half-read span could
// silence alerts the user meant to get).
void ParseQuietSpan(std::string_view v, AlertSettings& alert) {
    alert.quiet_from_minute = -1;
    alert.quiet_to_minute = -1;
    const size_t dash = v.find('-');
    if (dash == std::string_view::npos) return;
    const auto from = ParseClockMinute(Trim(v.substr(0, dash)));
    const auto to = ParseClockMinute(Trim(v.substr(dash + 1)));
    if (!from || !to) return;
    alert.quiet_from_minute = *from;
    alert.quiet_to_minute = *to;
}

// "zh" or "en"; any other value counts as a missing key, so Chinese.
Language ParseLanguage(std::string_view v) { return v == "en" ? Language::kEn : Language::kZh; }

void ApplyLine(std::string_view line, Settings& settings) {
    ConfigEntry entry;
    if (!SplitConfigLine(line, entry)) return;
    const std::string& key = entry.key;
    const std::string& value = entry.value;

    if (key == "x") {
        settings.x = ParseConfigInt(value);
    } else if (key == "y") {
        settings.y = ParseConfigInt(value);
    } else if (key == "interval_ms") {
        const int32_t v = ParseConfigInt(value);
        if (v >= kMinIntervalMs && v <= kMaxIntervalMs) settings.interval_ms = v;
    } else if (key == "timeout_ms") {
        const int32_t v = ParseConfigInt(value);
        if (v >= kMinTimeoutMs && v <= kMaxTimeoutMs) settings.timeout_ms = v;
    } else if (key == "enable_log") {
        settings.enable_log = IsLogWordTrue(value);
    } else if (key == "log_dir" || key == "log_file") {
        if (!value.empty()) settings.log_dir = value;
    } else if (key == "alert") {
        settings.alert.enabled = !IsAlertWordOff(value);
    } else if (key == "alert_sound") {
        settings.alert.sound = IsAlertWordOn(value);
    } else if (key == "alert_lost" || key == "alert_slow") {
        const int32_t v = ParseConfigInt(value);
        const bool in_range = v >= kMinAlertCount && v <= kMaxAlertCount;
        if (key == "alert_lost") {
            settings.alert.lost = in_range ? v : kDefaultAlertLost;
        } else {
            settings.alert.slow = in_range ? v : kDefaultAlertSlow;
        }
    } else if (key == "alert_loss") {
        settings.alert.loss = ParseAlertLoss(value);
    } else if (key == "log_keep_days") {
        // Deleting is for good: only plain digits within range count, anything
        // else keeps every day rather than some guess at what was meant.
        settings.log_keep_days = ParseKeepDays(value);
    } else if (key == "metrics_port") {
        settings.metrics.port = ParseMetricsPort(value);
    } else if (key == "metrics_address") {
        // Anything unreadable means loopback: a typo never widens who can connect.
        settings.metrics.address = ParseIpv4(value).value_or(kLoopbackIpv4);
    } else if (key == "metrics_allow") {
        settings.metrics.allow = value;
    } else if (key == "metrics_file") {
        settings.metrics.file = IsPromFileName(value) ? value : std::string();
    } else if (key == "alert_quiet") {
        ParseQuietSpan(value, settings.alert);
    } else if (key == "webhook") {
        if (auto webhook = ParseWebhookLine(value)) settings.webhooks.push_back(std::move(*webhook));
    } else if (key == "language") {
        settings.language = ParseLanguage(value);
    } else if (key == "target") {
        Target target;
        if (ParseTargetValue(value, target)) settings.targets.push_back(std::move(target));
    }
}

}  // namespace

bool SplitConfigLine(std::string_view line, ConfigEntry& entry) {
    if (line.substr(0, kUtf8Bom.size()) == kUtf8Bom) line.remove_prefix(kUtf8Bom.size());
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    const std::string trimmed = Trim(line);
    const size_t eq = trimmed.find('=');
    if (eq == std::string::npos) return false;
    entry.key = Trim(std::string_view(trimmed).substr(0, eq));
    entry.value = Trim(std::string_view(trimmed).substr(eq + 1));
    return true;
}

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string JoinPath(const std::string& base, const std::string& name) {
    if (name.size() >= 2 && name[1] == ':') return name;
    if (base.empty()) return name;
    const char last = base.back();
    if (last == '\\' || last == '/') return base + name;
    return base + kPathSeparator + name;
}

std::string ExeDirFromFileName(const std::string& file_name) {
    const size_t slash = file_name.find_last_of("\\/");
    if (file_name.empty() || slash == std::string::npos) return ".";
    return file_name.substr(0, slash);
}

std::string GetExeDir() { return ExeDirFromFileName(GetExeFileName()); }

int32_t ParseConfigInt(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t magnitude = 0;
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit) magnitude = kLimit;  // saturate; more digits cannot bring it back
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

Settings ParseSettings(std::string_view bytes) {
    Settings settings;
    for (const TextLine& line : SplitTextLines(bytes)) ApplyLine(line.text, settings);
    return settings;
}

Settings LoadSettings(const std::string& path) {
    FileRead file = ReadWholeFile(path);
    if (file.status == ReadStatus::kMissing && SaveFileContents(path, DefaultConfigText())) {
        file = ReadWholeFile(path);
    }
    Settings settings = file.status == ReadStatus::kOk ? ParseSettings(DecodeConfigText(file.bytes).utf8) : Settings{};
    if (settings.targets.empty()) settings.targets = FallbackTargets();
    return settings;
}

std::optional<Settings> ReloadSettings(const std::string& path) {
    const FileRead file = ReadWholeFile(path);
    if (file.status != ReadStatus::kOk) return std::nullopt;
    Settings settings = ParseSettings(DecodeConfigText(file.bytes).utf8);
    if (settings.targets.empty()) return std::nullopt;
    return settings;
}

}  // namespace morvane
