// Each channel's request: the JSON of a webhook, the markdown of DingTalk and
// WeCom, the text of Feishu, each within its channel's size and signed as its
// robot asks; and what a channel's answer means for the message.
#include "notice/chat_payload.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "notice/chat_json.h"
#include "notice/chat_text.h"
#include "notice/crypto.h"
#include "platform/utf.h"

namespace morvane {

namespace {

constexpr std::string_view kContentType = "application/json; charset=utf-8";
// Room for Feishu's envelope (msg_type, content, timestamp, sign) in its 20 KB body.
constexpr size_t kFeishuBodyLimit = 20000;
constexpr size_t kFeishuEnvelope = 512;
// A robot's message goes into a tray notice: the gist is enough.
constexpr size_t kRobotMessageMaxBytes = 200;

size_t Bytes(std::string_view text) { return text.size(); }

std::string IntegerText(int64_t value) {
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

// "0.4", "0.0125", "1": a share of 0..1 with at most four decimals, no
// trailing zeros, no locale.
std::string RatioText(double ratio) {
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, std::min(ratio, 1.0), std::chars_format::fixed, 4);
    std::string text(buf, result.ptr);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

bool AboutATarget(NoticeKind kind) {
    return kind != NoticeKind::kMetrics && kind != NoticeKind::kLogs && kind != NoticeKind::kTest;
}

std::string JsonOrNull(bool present, std::string_view value) { return present ? std::string(value) : "null"; }

std::string EventJson(const NoticeItem& item, const Notice& notice) {
    const bool target = AboutATarget(item.kind);
    const bool has_down_time = (item.kind == NoticeKind::kDown || item.kind == NoticeKind::kUp) && item.down_ms >= 0;
    std::string json = "{\"kind\":" + JsonString(NoticeKindWord(item.kind));
    json += ",\"time\":" + JsonString(Rfc3339Time(notice.unix_ms, notice.utc_offset_minutes));
    json += ",\"target\":" + JsonOrNull(target, JsonString(Utf16ToUtf8(item.label)));
    json += ",\"host\":" + JsonOrNull(target, JsonString(item.host));
    json += ",\"probe\":" + JsonOrNull(target, item.tcp ? "\"tcp\"" : "\"icmp\"");
    json += ",\"rtt_ms\":" + JsonOrNull(target && item.rtt_ms >= 0, IntegerText(item.rtt_ms));
    json += ",\"loss_ratio\":" + JsonOrNull(target && item.loss_ratio >= 0.0, RatioText(item.loss_ratio));
    json += ",\"down_seconds\":" + JsonOrNull(has_down_time, IntegerText((item.down_ms + 500) / 1000));
    json += ",\"route\":" + JsonOrNull(!item.route.empty(), JsonString(Utf16ToUtf8(item.route)));
    json += ",\"detail\":" + JsonOrNull(!target, JsonString(Utf16ToUtf8(item.detail)));
    json += '}';
    return json;
}

std::string WebhookBody(const std::vector<Notice>& notices, const MessageContext& context, std::string_view text) {
    const Notice* newest = nullptr;
    for (const Notice& notice : notices) {
        if (newest == nullptr || notice.unix_ms >= newest->unix_ms) newest = &notice;
    }
    std::string json = "{\"source\":\"morvane\",\"version\":" + JsonString(context.version);
    json += ",\"computer\":" + JsonString(context.computer);
    json += ",\"time\":" +
            JsonOrNull(newest != nullptr,
                       newest != nullptr ? JsonString(Rfc3339Time(newest->unix_ms, newest->utc_offset_minutes)) : "");
    json += ",\"events\":[";
    bool first = true;
    for (const Notice& notice : notices) {
        for (const NoticeItem& item : notice.items) {
            if (!first) json += ',';
            first = false;
            json += EventJson(item, notice);
        }
    }
    json += "],\"text\":" + JsonString(text) + '}';
    return json;
}

// Percent-encoding of a query value: all but the unreserved characters.
std::string QueryValue(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// DingTalk's signature rides in the query: timestamp (ms) and the Base64 of
// HMAC-SHA256 keyed by the secret over "timestamp\nsecret".
std::string DingTalkSignedUrl(const std::string& url, const std::string& secret, int64_t now_unix_ms) {
    const std::string stamp = IntegerText(now_unix_ms);
    const std::string sign = Base64Encode(HmacSha256(secret, stamp + "\n" + secret));
    const size_t fragment = url.find('#');
    std::string signed_url = url.substr(0, fragment);
    if (signed_url.find('?') == std::string::npos) {
        signed_url += '?';
    } else if (signed_url.back() != '?' && signed_url.back() != '&') {
        signed_url += '&';
    }
    signed_url += "timestamp=" + stamp + "&sign=" + QueryValue(sign);
    if (fragment != std::string::npos) signed_url += url.substr(fragment);
    return signed_url;
}

// Feishu's signature rides in the body: timestamp (s, as a string) and the
// Base64 of HMAC-SHA256 keyed by "timestamp\nsecret" over nothing.
std::string FeishuSignatureFields(const std::string& secret, int64_t now_unix_ms) {
    const int64_t seconds = now_unix_ms / 1000 - (now_unix_ms % 1000 < 0 ? 1 : 0);
    const std::string stamp = IntegerText(seconds);
    const std::string sign = Base64Encode(HmacSha256(stamp + "\n" + secret, ""));
    return "\"timestamp\":" + JsonString(stamp) + ",\"sign\":" + JsonString(sign) + ",";
}

struct RobotStatus {
    int64_t code = 0;
    std::string message;
};

// The robot's verdict in its answer's body: errcode/errmsg (DingTalk, WeCom),
// code/msg or the older StatusCode/StatusMessage (Feishu).
std::optional<RobotStatus> ReadRobotStatus(WebhookKind kind, std::string_view body) {
    const auto members = ReadJsonMembers(body);
    if (!members) return std::nullopt;
    const auto find = [&members](std::string_view name) -> const JsonScalar* {
        const auto it = members->find(std::string(name));
        return it == members->end() ? nullptr : &it->second;
    };
    const bool feishu = kind == WebhookKind::kFeishu;
    const JsonScalar* code = find(feishu ? "code" : "errcode");
    if ((code == nullptr || !code->number) && feishu) code = find("StatusCode");
    if (code == nullptr || !code->number) return std::nullopt;
    const JsonScalar* message = find(feishu ? "msg" : "errmsg");
    if ((message == nullptr || !message->text) && feishu) message = find("StatusMessage");
    RobotStatus status;
    status.code = *code->number;
    if (message != nullptr && message->text) status.message = *message->text;
    return status;
}

// A robot's "too fast" and "busy": the message goes through a little later.
bool IsRateLimit(WebhookKind kind, int64_t code) {
    switch (kind) {
        case WebhookKind::kDingTalk: return code == 130101 || code == -1;     // send too fast; system busy
        case WebhookKind::kWeCom: return code == 45009 || code == -1;         // api freq out of limit; system busy
        case WebhookKind::kFeishu: return code == 11232 || code == 99991400;  // frequency limited
        default: return false;
    }
}

// The robot's message as a reader needs it: one line, without the pointers to
// developer pages the robots append, and short.
std::string RobotMessage(std::string message) {
    for (const std::string_view tail : {", hint:", ", more:", ", more info"}) {
        const size_t at = message.find(tail);
        if (at != std::string::npos) message.resize(at);
    }
    if (!IsValidUtf8(message)) message = Utf16ToUtf8(Utf8ToUtf16(message));
    for (char& c : message) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    if (message.size() > kRobotMessageMaxBytes) {
        size_t end = kRobotMessageMaxBytes;
        while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
        message.resize(end);
        message += "\xE2\x80\xA6";
    }
    return message;
}

std::u16string HostForName(const Webhook& channel) {
    // An IPv6 address in brackets, as in the URL, so that a port after it reads as one.
    const bool ipv6 = channel.host.find(':') != std::string::npos;
    std::string host;
    if (ipv6) host += '[';
    host += channel.host;
    if (ipv6) host += ']';
    if (channel.port != (channel.https ? 443 : 80)) {
        host += ':';
        host += IntegerText(channel.port);
    }
    return Utf8ToUtf16(host);
}

}  // namespace

size_t ChannelTextLimit(WebhookKind kind) {
    switch (kind) {
        case WebhookKind::kDingTalk: return 20000;  // markdown text
        case WebhookKind::kWeCom: return 4096;      // markdown content
        case WebhookKind::kFeishu: return kFeishuBodyLimit - kFeishuEnvelope;
        default: return 64 * 1024;  // no limit of its own; a receiver should not have to take more
    }
}

HttpPostRequest BuildChannelRequest(const Webhook& channel, const std::vector<Notice>& notices,
                                    const MessageContext& context, int64_t now_unix_ms) {
    const Language language = context.language;
    const ChatMessage message = BuildChatMessage(notices, context);
    const size_t limit = ChannelTextLimit(channel.kind);
    const std::string& time_line = message.time;

    HttpPostRequest request;
    request.url = channel.url;
    request.content_type = kContentType;
    switch (channel.kind) {
        case WebhookKind::kDingTalk: {
            // A line break in DingTalk's markdown needs two blanks before it.
            const std::string head = "**" + message.title + "**" + (time_line.empty() ? "" : "  \n" + time_line);
            const std::string text = JoinWithinLimit(head, message.lines, "  \n", limit, Bytes, language);
            request.body = "{\"msgtype\":\"markdown\",\"markdown\":{\"title\":" + JsonString(message.title) +
                           ",\"text\":" + JsonString(text) + "}}";
            if (!channel.secret.empty()) request.url = DingTalkSignedUrl(channel.url, channel.secret, now_unix_ms);
            break;
        }
        case WebhookKind::kWeCom: {
            const std::string head = "**" + message.title + "**" + (time_line.empty() ? "" : "\n" + time_line);
            const std::string content = JoinWithinLimit(head, message.lines, "\n", limit, Bytes, language);
            request.body = "{\"msgtype\":\"markdown\",\"markdown\":{\"content\":" + JsonString(content) + "}}";
            break;
        }
        case WebhookKind::kFeishu: {
            const std::string head = message.title + (time_line.empty() ? "" : "\n" + time_line);
            const std::string text = JoinWithinLimit(head, message.lines, "\n", limit, JsonEscapedSize, language);
            request.body = "{";
            if (!channel.secret.empty()) request.body += FeishuSignatureFields(channel.secret, now_unix_ms);
            request.body += "\"msg_type\":\"text\",\"content\":{\"text\":" + JsonString(text) + "}}";
            break;
        }
        default: {
            const std::string head = message.title + (time_line.empty() ? "" : "\n" + time_line);
            const std::string text = JoinWithinLimit(head, message.lines, "\n", limit, Bytes, language);
            request.body = WebhookBody(notices, context, text);
            break;
        }
    }
    return request;
}

ChannelAnswer ReadChannelAnswer(WebhookKind kind, const HttpPostResult& result) {
    ChannelAnswer answer;
    answer.transport = result.transport;
    if (result.transport != HttpTransport::kAnswered) {
        // A certificate the system does not trust stays untrusted until the user acts.
        answer.verdict =
            result.transport == HttpTransport::kCertificate ? AnswerVerdict::kRefused : AnswerVerdict::kRetry;
        answer.code = result.error;
        return answer;
    }
    const int32_t status = result.status;
    answer.http_status = status;
    const bool success = status >= 200 && status < 300;
    if (kind == WebhookKind::kJson) {
        if (success) {
            answer.verdict = AnswerVerdict::kDelivered;
        } else {
            answer.verdict = status == 429 || status >= 500 ? AnswerVerdict::kRetry : AnswerVerdict::kRefused;
            answer.code = status;
        }
        return answer;
    }
    const std::optional<RobotStatus> robot = ReadRobotStatus(kind, result.body);
    if (success && robot && robot->code == 0) {
        answer.verdict = AnswerVerdict::kDelivered;
        return answer;
    }
    if (status == 429 || status >= 500) {
        answer.verdict = AnswerVerdict::kRetry;
        answer.code = status;
        return answer;
    }
    if (robot && robot->code != 0) {
        // Some robots tell their codes with a 4xx status too.
        answer.verdict = IsRateLimit(kind, robot->code) ? AnswerVerdict::kRetry : AnswerVerdict::kRefused;
        answer.code = robot->code;
        answer.message = RobotMessage(robot->message);
        answer.robot_code = true;
        return answer;
    }
    // A 4xx, or a success that no robot of this kind would give.
    answer.verdict = AnswerVerdict::kRefused;
    answer.code = status;
    return answer;
}

std::u16string ChannelName(const Webhook& channel, Language language) {
    static constexpr std::array<TextId, 4> kNames = {TextId::kChatChannelJson, TextId::kChatChannelDingTalk,
                                                     TextId::kChatChannelWeCom, TextId::kChatChannelFeishu};
    const auto index = static_cast<size_t>(channel.kind);
    return FormatText(language, index < kNames.size() ? kNames[index] : TextId::kChatChannelJson,
                      {HostForName(channel)});
}

std::u16string AnswerReason(const ChannelAnswer& answer, Language language) {
    if (answer.verdict == AnswerVerdict::kDelivered) return {};
    const std::u16string code = Utf8ToUtf16(IntegerText(answer.code));
    switch (answer.transport) {
        case HttpTransport::kAnswered: break;
        case HttpTransport::kNoNetwork: return std::u16string(Text(language, TextId::kChatWhyNoNetwork));
        case HttpTransport::kTimeout: return std::u16string(Text(language, TextId::kChatWhyTimeout));
        case HttpTransport::kCertificate: return std::u16string(Text(language, TextId::kChatWhyCertificate));
        case HttpTransport::kCancelled: return std::u16string(Text(language, TextId::kChatWhyCancelled));
        default: return FormatText(language, TextId::kChatWhyOther, {code});
    }
    if (answer.robot_code) {
        if (answer.message.empty()) return FormatText(language, TextId::kChatWhyRobotCode, {code});
        return FormatText(language, TextId::kChatWhyRobot, {Utf8ToUtf16(answer.message), code});
    }
    const std::u16string status = Utf8ToUtf16(IntegerText(answer.http_status));
    if (answer.http_status >= 200 && answer.http_status < 300)
        return FormatText(language, TextId::kChatWhyUnreadable, {status});
    return FormatText(language, TextId::kChatWhyHttp, {status});
}

}  // namespace morvane
