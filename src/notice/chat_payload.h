// A message for one channel (a webhook's JSON or a chat robot's markdown or
// text) from one or more notices, signed as that robot requires, and the
// reading of the channel's answer. Several notices waiting for the same
// channel become one message, in order, each line with its own time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/webhook.h"
#include "notice/http_exchange.h"
#include "notice/notice_model.h"

namespace morvane {

// The largest message each kind takes, in bytes of UTF-8 of the text it
// carries (Feishu: as escaped in the body, since its limit is the body's);
// a longer one is cut at a UTF-8 boundary and says how many lines were left
// out.
size_t ChannelTextLimit(WebhookKind kind);

// The request for `channel` carrying `notices` (oldest first), signed with
// the channel's secret at `now_unix_ms` when it has one.
HttpPostRequest BuildChannelRequest(const Webhook& channel, const std::vector<Notice>& notices,
                                    const MessageContext& context, int64_t now_unix_ms);

enum class AnswerVerdict : uint8_t {
    kDelivered,
    kRetry,    // no network, a time-out, 5xx, 429, a robot's rate-limit code: try again later
    kRefused,  // 4xx, a wrong signature, a bad token: trying again will not help
};

struct ChannelAnswer {
    AnswerVerdict verdict = AnswerVerdict::kRetry;
    HttpTransport transport = HttpTransport::kOther;  // kAnswered when the channel answered
    // Why it was not delivered, in the channel's own terms when it gave
    // some: the robot's code and message, the HTTP status, or the transport's
    // failure. Never holds the URL, a token or the secret.
    int64_t code = 0;
    std::string message;  // UTF-8
    int32_t http_status = 0;  // the HTTP status when the channel answered
    bool robot_code = false;  // code and message are the robot's own, not the HTTP status
};

ChannelAnswer ReadChannelAnswer(WebhookKind kind, const HttpPostResult& result);

// The channel as a notice names it: its kind in the language in force and its
// host, never its path or token: "钉钉 (oapi.dingtalk.com)", "Webhook (hooks.example.org)".
std::u16string ChannelName(const Webhook& channel, Language language);

// Why a channel failed, for a tray notice: "签名不匹配 (310000)", "HTTP 404",
// "网络不通", "超时", "证书不受信任" ...
std::u16string AnswerReason(const ChannelAnswer& answer, Language language);

}  // namespace morvane
