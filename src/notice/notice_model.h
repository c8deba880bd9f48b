// What a round has to tell, as data: each change of a target with its figures,
// and the program's own one-off news (a route finding, a metrics port that
// cannot be served, old logs left undeleted, a test message). Built once and
// rendered for each way it reaches a person: the tray notice and its sound,
// the JSON of a webhook, each chat robot's message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/texts.h"

namespace morvane {

// Stable words in the JSON ("down", "up", ...): new kinds go at the end.
enum class NoticeKind : uint8_t { kDown, kUp, kLossy, kLossNormal, kSlow, kNormal, kRoute, kMetrics, kLogs, kTest };

struct NoticeItem {
    NoticeKind kind = NoticeKind::kTest;
    // A target's change (down … normal) and a route finding: the target.
    std::u16string label;
    std::string host;          // bytes as written in config.ini
    bool tcp = false;          // probed by TCP connect ("tcp"), else by echo ("icmp")
    int32_t rtt_ms = -1;       // the latest sample; -1 when it was lost
    double loss_ratio = -1.0;  // lost share of the target's window, 0..1; negative when unknown
    int64_t down_ms = -1;      // up: how long it was down; down: since its first lost sample; -1 otherwise
    // A route finding: where the answers end, worded in the language in force
    // ("第 3 跳之后 (192.0.2.1)"); also on a down told with its finding.
    std::u16string route;
    // Metrics and logs: the whole line, worded already (the tray notice's text).
    std::u16string detail;
};

// One round's news (or one piece of the program's own news), with its real time.
struct Notice {
    int64_t unix_ms = 0;            // when it happened, Unix time in milliseconds
    int32_t utc_offset_minutes = 0; // the computer's offset from UTC at that moment (+480 in Beijing)
    std::vector<NoticeItem> items;  // in the order they are told
};

// What every message also says: which desk and which program sent it.
struct MessageContext {
    std::string version;     // the program's version, "1.3.0"
    std::string computer;    // the computer's name, UTF-8
    Language language = Language::kZh;
};

// "down", "up", "lossy", "loss_normal", "slow", "normal", "route", "metrics", "logs", "test".
std::string_view NoticeKindWord(NoticeKind kind);

}  // namespace morvane
