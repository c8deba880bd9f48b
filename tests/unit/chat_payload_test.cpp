// The messages for each channel: one round of mixed news and a merged pair of
// notices against fixture files, byte for byte; the robots' signatures against
// values computed apart (Python's hmac and base64); the cut of a long message
// at whole lines within a channel's size; JSON escaping and numbers; the
// reading of the channels' answers; and the channel's name and reasons.
#include "notice/chat_payload.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "notice/chat_json.h"
#include "notice/chat_text.h"
#include "platform/utf.h"
#include "test_support.h"

namespace morvane {
namespace {

// 2026-12-18 10:02:05.250 in Beijing.
constexpr int64_t kRoundMs = 1797559325250;
constexpr int32_t kBeijing = 480;

Webhook Channel(WebhookKind kind, std::string url, std::string secret = {}) {
    Webhook hook;
    hook.kind = kind;
    hook.url = std::move(url);
    hook.secret = std::move(secret);
    return hook;
}

NoticeItem Target(NoticeKind kind, std::u16string label, std::string host, int32_t rtt_ms, double loss_ratio,
                  int64_t down_ms = -1) {
    NoticeItem item;
    item.kind = kind;
    item.label = std::move(label);
    item.host = std::move(host);
    item.rtt_ms = rtt_ms;
    item.loss_ratio = loss_ratio;
    item.down_ms = down_ms;
    return item;
}

NoticeItem Detail(NoticeKind kind, std::u16string detail) {
    NoticeItem item;
    item.kind = kind;
    item.detail = std::move(detail);
    return item;
}

// Two targets down (one with its route's finding), one back after 5 min 35 s,
// one lossy, one slow whose label is its host.
Notice MixedRound(Language language) {
    Notice notice;
    notice.unix_ms = kRoundMs;
    notice.utc_offset_minutes = kBeijing;
    NoticeItem game = Target(NoticeKind::kDown, u"游戏服", "198.51.100.7", -1, 0.4, 14200);
    game.route = language == Language::kZh ? u"第 3 跳之后 (198.18.2.2)" : u"after hop 3 (198.18.2.2)";
    NoticeItem voice = Target(NoticeKind::kDown, u"Voice \"EU\"", "voice.example.net:443", -1, 1.0, 3000);
    voice.tcp = true;
    notice.items = {
        game,
        voice,
        Target(NoticeKind::kUp, u"Office NAS", "192.0.2.10", 23, 0.05, 335000),
        Target(NoticeKind::kLossy, u"路由器", "192.168.1.1", 4, 0.125),
        Target(NoticeKind::kSlow, u"web.example.org", "web.example.org", 310, 0.0),
    };
    return notice;
}

MessageContext Context(Language language) {
    MessageContext context;
    context.version = "1.3.0";
    context.computer = "DESK-07";
    context.language = language;
    return context;
}

std::string LanguageName(Language language) { return language == Language::kZh ? "zh" : "en"; }

const Webhook& UnsignedChannel(WebhookKind kind) {
    static const std::vector<Webhook> channels = {
        Channel(WebhookKind::kJson, "http://127.0.0.1:8080/hook"),
        Channel(WebhookKind::kDingTalk, "https://oapi.dingtalk.com/robot/send?access_token=T0KEN"),
        Channel(WebhookKind::kWeCom, "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=K3Y"),
        Channel(WebhookKind::kFeishu, "https://open.feishu.cn/open-apis/bot/v2/hook/H00K"),
    };
    return channels[static_cast<size_t>(kind)];
}

constexpr WebhookKind kKinds[] = {WebhookKind::kJson, WebhookKind::kDingTalk, WebhookKind::kWeCom,
                                  WebhookKind::kFeishu};

TEST(ChatPayload, MixedRoundMatchesTheFixtures) {
    for (const WebhookKind kind : kKinds) {
        for (const Language language : kLanguages) {
            const std::string name =
                "chat/" + std::string(WebhookKindWord(kind)) + "_" + LanguageName(language) + ".json";
            SCOPED_TRACE(name);
            const std::string expected = test::ReadBytes(test::Fixture(name));
            ASSERT_FALSE(expected.empty());
            const HttpPostRequest request =
                BuildChannelRequest(UnsignedChannel(kind), {MixedRound(language)}, Context(language), kRoundMs);
            EXPECT_EQ(request.body, expected);
            EXPECT_EQ(request.url, UnsignedChannel(kind).url);
            EXPECT_EQ(request.content_type, "application/json; charset=utf-8");
        }
    }
}

TEST(ChatPayload, MergedNoticesKeepTheirOrderAndTimes) {
    Notice down;
    down.unix_ms = kRoundMs;
    down.utc_offset_minutes = kBeijing;
    NoticeItem game = Target(NoticeKind::kDown, u"游戏服", "198.51.100.7", -1, 1.0, 2000);
    game.route = u"第 3 跳之后 (198.18.2.2)";
    down.items = {game};
    Notice up;
    up.unix_ms = kRoundMs + 335000;  // 10:07:40
    up.utc_offset_minutes = kBeijing;
    up.items = {Target(NoticeKind::kUp, u"游戏服", "198.51.100.7", 31, 0.2, 335000),
                Detail(NoticeKind::kLogs, u"无法删除 D:\\logs 中的旧日志")};
    const std::string expected = test::ReadBytes(test::Fixture("chat/merged_json_zh.json"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(
        BuildChannelRequest(UnsignedChannel(WebhookKind::kJson), {down, up}, Context(Language::kZh), kRoundMs).body,
        expected);
}

TEST(ChatPayload, NumbersDoNotFollowTheLocale) {
    if (!test::UseDecimalCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma here";
    const std::string body = BuildChannelRequest(UnsignedChannel(WebhookKind::kJson), {MixedRound(Language::kEn)},
                                                 Context(Language::kEn), kRoundMs)
                                 .body;
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(body, test::ReadBytes(test::Fixture("chat/json_en.json")));
}

// Signatures worked out apart with Python for the secret "SECb7c2f1e0d9a807" at
// 1797559325123 ms: hmac.new(secret, "1797559325123\n" + secret, sha256) for
// DingTalk, hmac.new("1797559325\n" + secret, b"", sha256) for Feishu, in Base64.
constexpr char kSecret[] = "SECb7c2f1e0d9a807";
constexpr int64_t kSignedAt = 1797559325123;

TEST(ChatPayload, DingTalkSignsInTheQuery) {
    struct Case {
        std::string url;
        std::string expected;
    };
    const std::string query = "timestamp=1797559325123&sign=9%2FsRxP1SbIX5rpUIjISn5u%2Botofoo07TDweke9QqHAE%3D";
    const std::vector<Case> cases = {
        {"https://oapi.dingtalk.com/robot/send?access_token=T0KEN",
         "https://oapi.dingtalk.com/robot/send?access_token=T0KEN&" + query},
        {"http://127.0.0.1:18080/robot/send", "http://127.0.0.1:18080/robot/send?" + query},
        {"http://127.0.0.1:18080/robot/send?access_token=t&",
         "http://127.0.0.1:18080/robot/send?access_token=t&" + query},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const Webhook signed_channel = Channel(WebhookKind::kDingTalk, c.url, kSecret);
        const HttpPostRequest request =
            BuildChannelRequest(signed_channel, {MixedRound(Language::kZh)}, Context(Language::kZh), kSignedAt);
        EXPECT_EQ(request.url, c.expected);
        // The signature is the URL's alone: the body is the unsigned one.
        EXPECT_EQ(request.body, test::ReadBytes(test::Fixture("chat/dingtalk_zh.json")));
        EXPECT_EQ(request.body.find(kSecret), std::string::npos);
    }
}

TEST(ChatPayload, FeishuSignsInTheBody) {
    const Webhook signed_channel =
        Channel(WebhookKind::kFeishu, "https://open.feishu.cn/open-apis/bot/v2/hook/H00K", kSecret);
    const HttpPostRequest request =
        BuildChannelRequest(signed_channel, {MixedRound(Language::kEn)}, Context(Language::kEn), kSignedAt);
    EXPECT_EQ(request.url, signed_channel.url);
    const std::string unsigned_body = test::ReadBytes(test::Fixture("chat/feishu_en.json"));
    ASSERT_FALSE(unsigned_body.empty());
    EXPECT_EQ(request.body, "{\"timestamp\":\"1797559325\",\"sign\":\"QCsbGGKRKRK2nXT5V6E35pMHyOqWBS8OpfMvPFOL3ho=\"," +
                                unsigned_body.substr(1));
    EXPECT_EQ(request.body.find(kSecret), std::string::npos);
}

TEST(ChatPayload, KindsWithoutSignaturesIgnoreASecret) {
    for (const WebhookKind kind : {WebhookKind::kJson, WebhookKind::kWeCom}) {
        Webhook channel = UnsignedChannel(kind);
        channel.secret = kSecret;
        const HttpPostRequest request =
            BuildChannelRequest(channel, {MixedRound(Language::kZh)}, Context(Language::kZh), kSignedAt);
        EXPECT_EQ(request.url, channel.url);
        EXPECT_EQ(request.body.find(kSecret), std::string::npos);
    }
}

// The string value that follows `key` in a body of ours, unescaped as JSON
// writes ours: \" \\ and \u00XX.
std::string StringAfter(const std::string& body, const std::string& key) {
    const size_t start = body.find("\"" + key + "\":\"");
    if (start == std::string::npos) return {};
    std::string value;
    for (size_t i = start + key.size() + 4; i < body.size() && body[i] != '"'; ++i) {
        if (body[i] != '\\') {
            value += body[i];
        } else if (body[i + 1] == 'u') {
            value += static_cast<char>(std::stoi(body.substr(i + 2, 4), nullptr, 16));
            i += 5;
        } else {
            value += body[++i];
        }
    }
    return value;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// 300 targets lossy at once: far more than a WeCom message holds.
Notice ManyChineseLines() {
    Notice notice;
    notice.unix_ms = kRoundMs;
    notice.utc_offset_minutes = kBeijing;
    for (int i = 0; i < 300; ++i) {
        notice.items.push_back(Target(NoticeKind::kLossy, u"上海机房核心交换机" + Utf8ToUtf16(std::to_string(i)),
                                      "10.0.0." + std::to_string(i % 250), 12, 0.25));
    }
    return notice;
}

TEST(ChatPayload, WeComMessageIsCutAtWholeLines) {
    const Notice notice = ManyChineseLines();
    const std::string content = StringAfter(
        BuildChannelRequest(UnsignedChannel(WebhookKind::kWeCom), {notice}, Context(Language::kZh), kRoundMs).body,
        "content");
    // The same lines uncut, from the webhook's text (whose limit they fit in).
    const std::vector<std::string> all = SplitLines(StringAfter(
        BuildChannelRequest(UnsignedChannel(WebhookKind::kJson), {notice}, Context(Language::kZh), kRoundMs).body,
        "text"));
    ASSERT_EQ(all.size(), 302u);  // title, time, 300 lines

    EXPECT_LE(content.size(), 4096u);
    EXPECT_GT(content.size(), 4096u - 200u);  // not cut far shorter than it needs
    EXPECT_TRUE(IsValidUtf8(content));
    const std::vector<std::string> kept = SplitLines(content);
    ASSERT_GE(kept.size(), 4u);
    for (size_t i = 2; i + 1 < kept.size(); ++i) EXPECT_EQ(kept[i], all[i]) << "line " << i;
    const size_t shown = kept.size() - 3;
    EXPECT_EQ(kept.back(), "… 另有 " + std::to_string(300 - shown) + " 行未列出");
}

TEST(ChatPayload, FeishuBodyStaysWithinItsSizeOnceEscaped) {
    // Quotes and backslashes take two bytes each in the body.
    Notice notice;
    notice.unix_ms = kRoundMs;
    for (int i = 0; i < 400; ++i)
        notice.items.push_back(Target(NoticeKind::kSlow, u"\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\",
                                      "192.0.2." + std::to_string(i % 250), 400, 0));
    const std::string body =
        BuildChannelRequest(UnsignedChannel(WebhookKind::kFeishu), {notice}, Context(Language::kEn), kRoundMs).body;
    EXPECT_LE(body.size(), 20000u);
    EXPECT_GT(body.size(), 19000u);
    const std::string text = StringAfter(body, "text");
    EXPECT_NE(text.find("more lines not shown"), std::string::npos);
}

TEST(ChatPayload, OneLineTooLongIsCutAtACharacter) {
    Notice notice;
    notice.unix_ms = kRoundMs;
    notice.utc_offset_minutes = kBeijing;
    std::u16string label;
    for (int i = 0; i < 3000; ++i) label += u"服";
    notice.items = {Target(NoticeKind::kDown, label, "192.0.2.1", -1, 1), Target(NoticeKind::kDown, u"b", "b", -1, 1)};
    const std::string content = StringAfter(
        BuildChannelRequest(UnsignedChannel(WebhookKind::kWeCom), {notice}, Context(Language::kEn), kRoundMs).body,
        "content");
    EXPECT_LE(content.size(), 4096u);
    EXPECT_GT(content.size(), 4000u);
    EXPECT_TRUE(IsValidUtf8(content));
    const std::vector<std::string> lines = SplitLines(content);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].rfind("10:02:05 服服服", 0), 0u);
    EXPECT_EQ(lines[2].substr(lines[2].size() - 3), "…");
    EXPECT_EQ(lines[3], "… 1 more line not shown");
}

TEST(ChatPayload, JsonStringsStayValid) {
    struct Case {
        std::string text;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"plain", "\"plain\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {std::string("\x01\n\t\x1f", 4), "\"\\u0001\\u000a\\u0009\\u001f\""},
        {std::string("nul\0!", 5), "\"nul\\u0000!\""},
        {"游戏服 \xF0\x9F\x98\x80", "\"游戏服 \xF0\x9F\x98\x80\""},
        {"bad\xFF"
         "byte",
         "\"bad\xEF\xBF\xBD"
         "byte\""},
        {"cut\xE6\xB8", "\"cut\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(JsonString(c.text), c.json);
        EXPECT_EQ(JsonEscapedSize(c.text), c.json.size() - 2);
    }
}

TEST(ChatPayload, AHostOfBrokenBytesGivesValidJson) {
    Notice notice;
    notice.unix_ms = kRoundMs;
    notice.items = {Target(NoticeKind::kDown, u"x", "h\xC3\x28st", -1, 1)};
    const std::string body =
        BuildChannelRequest(UnsignedChannel(WebhookKind::kJson), {notice}, Context(Language::kEn), kRoundMs).body;
    EXPECT_TRUE(IsValidUtf8(body));
    EXPECT_NE(body.find("\"host\":\"h\xEF\xBF\xBD(st\""), std::string::npos);
    EXPECT_NE(body.find("x (h\xEF\xBF\xBD(st) down"), std::string::npos);
}

TEST(ChatPayload, TimesCarryTheirOffset) {
    struct Case {
        int64_t unix_ms;
        int32_t offset;
        std::string text;
    };
    const std::vector<Case> cases = {
        {1797559325250, 480, "2026-12-18T10:02:05+08:00"},
        {1797559325999, 0, "2026-12-18T02:02:05+00:00"},
        {1797559325000, -210, "2026-12-17T22:32:05-03:30"},
        {1797559325000, 840, "2026-12-18T16:02:05+14:00"},
        {-1, 0, "1969-12-31T23:59:59+00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Rfc3339Time(c.unix_ms, c.offset), c.text);
    }
}

TEST(ChatPayload, Limits) {
    EXPECT_EQ(ChannelTextLimit(WebhookKind::kWeCom), 4096u);
    EXPECT_EQ(ChannelTextLimit(WebhookKind::kDingTalk), 20000u);
    EXPECT_LT(ChannelTextLimit(WebhookKind::kFeishu), 20000u);
    EXPECT_EQ(ChannelTextLimit(WebhookKind::kJson), 65536u);
}

HttpPostResult Answered(int32_t status, std::string body) {
    HttpPostResult result;
    result.transport = HttpTransport::kAnswered;
    result.status = status;
    result.body = std::move(body);
    return result;
}

HttpPostResult NotAnswered(HttpTransport transport, uint32_t error) {
    HttpPostResult result;
    result.transport = transport;
    result.error = error;
    return result;
}

TEST(ChatPayload, ReadsTheChannelsAnswers) {
    struct Case {
        const char* name;
        WebhookKind kind;
        HttpPostResult result;
        AnswerVerdict verdict;
        int64_t code;
        std::string message;
    };
    const auto D = AnswerVerdict::kDelivered;
    const auto R = AnswerVerdict::kRetry;
    const auto X = AnswerVerdict::kRefused;
    const std::vector<Case> cases = {
        {"no network", WebhookKind::kDingTalk, NotAnswered(HttpTransport::kNoNetwork, 12029), R, 12029, ""},
        {"time-out", WebhookKind::kJson, NotAnswered(HttpTransport::kTimeout, 12002), R, 12002, ""},
        {"certificate", WebhookKind::kFeishu, NotAnswered(HttpTransport::kCertificate, 12175), X, 12175, ""},
        {"other", WebhookKind::kWeCom, NotAnswered(HttpTransport::kOther, 87), R, 87, ""},
        {"json 200", WebhookKind::kJson, Answered(200, ""), D, 0, ""},
        {"json 204", WebhookKind::kJson, Answered(204, "whatever"), D, 0, ""},
        {"json 404", WebhookKind::kJson, Answered(404, "{\"errcode\":0}"), X, 404, ""},
        {"json 429", WebhookKind::kJson, Answered(429, ""), R, 429, ""},
        {"json 503", WebhookKind::kJson, Answered(503, ""), R, 503, ""},
        {"dingtalk ok", WebhookKind::kDingTalk, Answered(200, "{\"errcode\":0,\"errmsg\":\"ok\"}"), D, 0, ""},
        {"dingtalk sign", WebhookKind::kDingTalk,
         Answered(200, "{\"errcode\":310000,\"errmsg\":\"sign not match, more: [https://open.dingtalk.com/x]\"}"), X,
         310000, "sign not match"},
        {"dingtalk too fast", WebhookKind::kDingTalk,
         Answered(200, "{\"errcode\":130101,\"errmsg\":\"send too fast, exceed 20 times per minute\"}"), R, 130101,
         "send too fast, exceed 20 times per minute"},
        {"dingtalk busy", WebhookKind::kDingTalk, Answered(200, "{\"errcode\":-1,\"errmsg\":\"busy\"}"), R, -1, "busy"},
        {"dingtalk 502", WebhookKind::kDingTalk, Answered(502, "<html>bad gateway</html>"), R, 502, ""},
        {"dingtalk 404", WebhookKind::kDingTalk, Answered(404, "<html>not found</html>"), X, 404, ""},
        {"dingtalk html 200", WebhookKind::kDingTalk, Answered(200, "<html>portal</html>"), X, 200, ""},
        {"wecom ok", WebhookKind::kWeCom, Answered(200, "{ \"errcode\" : 0 , \"errmsg\" : \"ok\" }"), D, 0, ""},
        {"wecom bad url", WebhookKind::kWeCom,
         Answered(200,
                  "{\"errcode\":93000,\"errmsg\":\"invalid webhook url, hint: [1766066400_7_3f2a], from ip: "
                  "127.0.0.1, more info at https://open.work.weixin.qq.com/devtool/query?e=93000\"}"),
         X, 93000, "invalid webhook url"},
        {"wecom too often", WebhookKind::kWeCom,
         Answered(200, "{\"errcode\":45009,\"errmsg\":\"api freq out of limit\"}"), R, 45009, "api freq out of limit"},
        {"feishu ok", WebhookKind::kFeishu, Answered(200, "{\"code\":0,\"data\":{},\"msg\":\"success\"}"), D, 0, ""},
        {"feishu older ok", WebhookKind::kFeishu,
         Answered(200, "{\"Extra\":null,\"StatusCode\":0,\"StatusMessage\":\"success\"}"), D, 0, ""},
        {"feishu sign", WebhookKind::kFeishu,
         Answered(200,
                  "{\"code\":19021,\"data\":{\"a\":[1,2.5,true,null,\"x\"]},\"msg\":\"sign match fail or "
                  "timestamp is not within one hour from current time\"}"),
         X, 19021, "sign match fail or timestamp is not within one hour from current time"},
        {"feishu limited", WebhookKind::kFeishu, Answered(200, "{\"code\":11232,\"msg\":\"frequency limited\"}"), R,
         11232, "frequency limited"},
        {"feishu limited by 400", WebhookKind::kFeishu,
         Answered(400, "{\"code\":99991400,\"msg\":\"request trigger frequency limit\"}"), R, 99991400,
         "request trigger frequency limit"},
        {"feishu bad request", WebhookKind::kFeishu, Answered(200, "{\"code\":9499,\"msg\":\"Bad Request\"}"), X, 9499,
         "Bad Request"},
        {"feishu escaped message", WebhookKind::kFeishu,
         Answered(200, "{\"code\":19024,\"msg\":\"\\u5173\\u952e\\u8bcd \\ud83d\\ude00\\n\\\"k\\\"\"}"), X, 19024,
         "关键词 \xF0\x9F\x98\x80 \"k\""},
        {"feishu broken json", WebhookKind::kFeishu, Answered(200, "{\"code\":0,"), X, 200, ""},
        {"feishu code as text", WebhookKind::kFeishu, Answered(200, "{\"code\":\"0\"}"), X, 200, ""},
        {"feishu 429", WebhookKind::kFeishu, Answered(429, "{\"code\":0}"), R, 429, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChannelAnswer answer = ReadChannelAnswer(c.kind, c.result);
        EXPECT_EQ(answer.verdict, c.verdict);
        EXPECT_EQ(answer.transport, c.result.transport);
        if (c.verdict != D) {
            EXPECT_EQ(answer.code, c.code);
            EXPECT_EQ(answer.message, c.message);
        }
    }
}

TEST(ChatPayload, NamesAChannelByItsHostAlone) {
    struct Case {
        std::string line;
        std::u16string zh;
        std::u16string en;
    };
    const std::vector<Case> cases = {
        {"https://oapi.dingtalk.com/robot/send?access_token=T0KEN", u"钉钉 (oapi.dingtalk.com)",
         u"DingTalk (oapi.dingtalk.com)"},
        {"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=T0KEN", u"企业微信 (qyapi.weixin.qq.com)",
         u"WeCom (qyapi.weixin.qq.com)"},
        {"feishu|https://open.feishu.cn/open-apis/bot/v2/hook/T0KEN|SECRET", u"飞书 (open.feishu.cn)",
         u"Feishu (open.feishu.cn)"},
        {"https://Hooks.Example.org/T0KEN", u"Webhook (hooks.example.org)", u"Webhook (hooks.example.org)"},
        {"http://127.0.0.1:8080/T0KEN?k=T0KEN", u"Webhook (127.0.0.1:8080)", u"Webhook (127.0.0.1:8080)"},
        {"dingtalk|http://[::1]:18080/robot/send?access_token=T0KEN", u"钉钉 ([::1]:18080)", u"DingTalk ([::1]:18080)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<Webhook> channel = ParseWebhookLine(c.line);
        ASSERT_TRUE(channel.has_value());
        EXPECT_EQ(ChannelName(*channel, Language::kZh), c.zh);
        EXPECT_EQ(ChannelName(*channel, Language::kEn), c.en);
    }
}

TEST(ChatPayload, ReasonsInTheLanguageInForce) {
    struct Case {
        WebhookKind kind;
        HttpPostResult result;
        std::u16string zh;
        std::u16string en;
    };
    const std::vector<Case> cases = {
        {WebhookKind::kJson, NotAnswered(HttpTransport::kNoNetwork, 12029), u"网络不通", u"no network"},
        {WebhookKind::kJson, NotAnswered(HttpTransport::kTimeout, 12002), u"超时", u"timed out"},
        {WebhookKind::kJson, NotAnswered(HttpTransport::kCertificate, 12175), u"证书不受信任",
         u"certificate not trusted"},
        {WebhookKind::kJson, NotAnswered(HttpTransport::kOther, 87), u"错误 87", u"error 87"},
        {WebhookKind::kJson, Answered(404, ""), u"HTTP 404", u"HTTP 404"},
        {WebhookKind::kWeCom, Answered(502, ""), u"HTTP 502", u"HTTP 502"},
        {WebhookKind::kFeishu, Answered(200, "{\"code\":19021,\"msg\":\"sign match fail\"}"),
         u"sign match fail (19021)", u"sign match fail (19021)"},
        {WebhookKind::kDingTalk, Answered(200, "{\"errcode\":310000}"), u"错误码 310000", u"code 310000"},
        {WebhookKind::kDingTalk, Answered(200, "ok"), u"无法识别的应答 (HTTP 200)",
         u"answer not understood (HTTP 200)"},
        {WebhookKind::kDingTalk, Answered(200, "{\"errcode\":0}"), u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.en));
        const ChannelAnswer answer = ReadChannelAnswer(c.kind, c.result);
        EXPECT_EQ(AnswerReason(answer, Language::kZh), c.zh);
        EXPECT_EQ(AnswerReason(answer, Language::kEn), c.en);
    }
}

}  // namespace
}  // namespace morvane
