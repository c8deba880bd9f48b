// The words of a message to a group chat or a webhook: a title naming the
// desk and the worst news, the time with its UTC offset, and one line per
// change or finding with its own local time and figures; and the fitting of
// those lines into a channel's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "notice/notice_model.h"

namespace morvane {

struct ChatMessage {
    std::string title;  // "Morvane · DESK-07：目标断开", UTF-8
    std::string time;   // the newest notice's: "2026-12-18 10:02:05 UTC+08:00"; empty without notices
    std::vector<std::string>
        lines;  // one per item, in order: "10:02:05 游戏服 (192.0.2.7) 断开：已持续 14 秒，丢包 40%"
};

// The message for `notices` (oldest first) in the context's language.
ChatMessage BuildChatMessage(const std::vector<Notice>& notices, const MessageContext& context);

// "2026-12-18T10:02:05+08:00": the local time of `unix_ms` at the offset, to the second.
std::string Rfc3339Time(int64_t unix_ms, int32_t utc_offset_minutes);

// "40", "12.5", "0.8": a share of 0..1 as per cent with at most one decimal,
// whatever the C locale.
std::string PercentText(double ratio);

// How a channel counts its size: bytes of UTF-8, or bytes once escaped in JSON.
// It must add up over pieces cut at UTF-8 boundaries.
using TextMeasure = std::function<size_t(std::string_view)>;

// `head`, then each line after `separator`, when that fits in `limit`;
// otherwise whole lines are left out from the end and a last line says how
// many ("… 另有 3 行未列出"). Only when not even the first line fits beside
// that is the first line itself cut, at a UTF-8 boundary and with "…".
std::string JoinWithinLimit(std::string_view head, const std::vector<std::string>& lines, std::string_view separator,
                            size_t limit, const TextMeasure& measure, Language language);

}  // namespace morvane
