// The settings record: everything config.ini can set. Plain values; the reader
// (config_file.h) fills one, the application state holds the one in force.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/webhook.h"
#include "platform/texts.h"

namespace morvane {

inline constexpr int32_t kDefaultWarnMs = 120;

struct Target {
    std::u16string label;       // display name, UTF-16
    std::string host;           // host name or IPv4 or IPv6 address, with :port for a TCP
                                // target (config/target_address.h); bytes as written
    int32_t warn_ms = kDefaultWarnMs;  // amber at or above this round-trip time
};

inline constexpr int32_t kDefaultAlertLost = 3;  // lost samples in a row before "down"
inline constexpr int32_t kDefaultAlertSlow = 5;  // answers in a row before "slow" or "normal"
inline constexpr int32_t kMinAlertCount = 1;
inline constexpr int32_t kMaxAlertCount = 100;
inline constexpr int32_t kDefaultAlertLoss = 5;  // per cent of the recent samples lost before "lossy"
inline constexpr int32_t kMaxAlertLoss = 100;

// When a target's change of state is told (state/target_alerts.h). Optional
// keys: a file without them keeps these values.
struct AlertSettings {
    bool enabled = true;               // alert = off / false / 0 / no switches it off
    int32_t lost = kDefaultAlertLost;  // alert_lost, 1 to 100
    int32_t slow = kDefaultAlertSlow;  // alert_slow, 1 to 100
    int32_t loss = kDefaultAlertLoss;  // alert_loss, per cent, 1 to 100; 0 = off
    bool sound = false;                // alert_sound
    // alert_quiet = HH:MM-HH:MM, local time: nothing is told, played or sent
    // from the first minute up to (not including) the second; a span may
    // pass midnight. Both -1 when there is none (empty, unreadable, or equal ends).
    int32_t quiet_from_minute = -1;    // minutes after midnight, 0..1439
    int32_t quiet_to_minute = -1;
};

// Whether `minute` (after local midnight) lies in the quiet span of `alert`.
inline bool InQuietSpan(const AlertSettings& alert, int32_t minute) {
    const int32_t from = alert.quiet_from_minute;
    const int32_t to = alert.quiet_to_minute;
    if (from < 0 || to < 0 || from == to) return false;
    return from < to ? minute >= from && minute < to : minute >= from || minute < to;
}

inline constexpr uint32_t kLoopbackIpv4 = 0x7F000001;  // 127.0.0.1, host order

// Serving the numbers to a metrics scraper (metrics/). Optional keys, off
// unless metrics_port is set; an unreadable value counts as missing, so a typo
// never opens more than was meant.
struct MetricsSettings {
    uint16_t port = 0;                 // metrics_port; 0 = no server
    uint32_t address = kLoopbackIpv4;  // metrics_address, host order; 0.0.0.0 only when written out
    std::string allow;                 // metrics_allow as written: "a.b.c.d[/n], ..." (metrics/allow_list.h)
    std::string file;                  // metrics_file, bytes as written, ends in ".prom"; relative to the
                                       // executable's folder like log_dir; empty = no file
};

struct Settings {
    int32_t x = 80;              // window's top-left corner at creation, screen pixels
    int32_t y = 80;
    int32_t interval_ms = 1000;  // period of the monitor cycle
    int32_t timeout_ms = 800;    // per echo request
    bool enable_log = true;
    std::string log_dir = "logs";  // bytes as written, read by PathBytesToUtf8; relative to the executable's folder
    std::vector<Target> targets;
    AlertSettings alert;
    int32_t log_keep_days = 0;  // today and this many days before it stay in the log; 0 keeps every day
    MetricsSettings metrics;
    Language language = Language::kZh;  // language = zh | en; any other value is zh
    std::vector<Webhook> webhooks;      // webhook lines, in file order (config/webhook.h)
};

inline constexpr int32_t kMinIntervalMs = 200;
inline constexpr int32_t kMaxIntervalMs = 60000;
inline constexpr int32_t kMinTimeoutMs = 50;
inline constexpr int32_t kMaxTimeoutMs = 10000;
inline constexpr int32_t kMaxLogKeepDays = 36500;  // a hundred years; beyond is no limit, so 0

// Two public DNS resolvers that answer echo requests; used by the default file
// and when a configuration yields no valid target.
inline constexpr const char* kFirstResolver = "1.1.1.1";
inline constexpr const char* kSecondResolver = "223.5.5.5";
inline constexpr const char* kWebSiteHost = "www.bilibili.com";

// The targets used when the configuration names none that is valid.
std::vector<Target> FallbackTargets();

}  // namespace morvane
