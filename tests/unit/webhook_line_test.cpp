// The `webhook` line: its three forms, the kind read off the host when none is
// written, the URL taken apart (ports, IPv6 in brackets, path and query), and
// the lines that cannot be sent anywhere and are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/webhook.h"

namespace morvane {
namespace {

struct Readable {
    std::string line;
    WebhookKind kind;
    std::string url;
    std::string secret;
    bool https;
    std::string host;
    uint16_t port;
    std::string path;
};

TEST(WebhookLine, ReadsEachForm) {
    const std::vector<Readable> cases = {
        // Without a kind: the robots' own hosts name their kind, in any case.
        {"https://oapi.dingtalk.com/robot/send?access_token=abc", WebhookKind::kDingTalk,
         "https://oapi.dingtalk.com/robot/send?access_token=abc", "", true, "oapi.dingtalk.com", 443,
         "/robot/send?access_token=abc"},
        {"HTTPS://QYAPI.Weixin.QQ.com/cgi-bin/webhook/send?key=K1", WebhookKind::kWeCom,
         "HTTPS://QYAPI.Weixin.QQ.com/cgi-bin/webhook/send?key=K1", "", true, "qyapi.weixin.qq.com", 443,
         "/cgi-bin/webhook/send?key=K1"},
        {"https://open.feishu.cn/open-apis/bot/v2/hook/t0k3n", WebhookKind::kFeishu,
         "https://open.feishu.cn/open-apis/bot/v2/hook/t0k3n", "", true, "open.feishu.cn", 443,
         "/open-apis/bot/v2/hook/t0k3n"},
        {"https://open.larksuite.com/open-apis/bot/v2/hook/x", WebhookKind::kFeishu,
         "https://open.larksuite.com/open-apis/bot/v2/hook/x", "", true, "open.larksuite.com", 443,
         "/open-apis/bot/v2/hook/x"},
        // Any other host, a look-alike included, takes JSON.
        {"http://hooks.example.org/in", WebhookKind::kJson, "http://hooks.example.org/in", "", false,
         "hooks.example.org", 80, "/in"},
        {"https://oapi.dingtalk.com.example.org/robot/send", WebhookKind::kJson,
         "https://oapi.dingtalk.com.example.org/robot/send", "", true, "oapi.dingtalk.com.example.org", 443,
         "/robot/send"},
        // Ports, addresses, no path, a query without a path, a fragment.
        {"  http://127.0.0.1:8080  ", WebhookKind::kJson, "http://127.0.0.1:8080", "", false, "127.0.0.1", 8080, "/"},
        {"http://[::1]:9000/hook?a=1", WebhookKind::kJson, "http://[::1]:9000/hook?a=1", "", false, "::1", 9000,
         "/hook?a=1"},
        {"https://[2001:DB8::7]/h", WebhookKind::kJson, "https://[2001:DB8::7]/h", "", true, "2001:db8::7", 443, "/h"},
        {"https://hooks.example.org?k=v", WebhookKind::kJson, "https://hooks.example.org?k=v", "", true,
         "hooks.example.org", 443, "/?k=v"},
        {"https://hooks.example.org:65535/a#frag", WebhookKind::kJson, "https://hooks.example.org:65535/a#frag", "",
         true, "hooks.example.org", 65535, "/a"},
        // A written kind wins over the host, in any case, with blanks around the parts.
        {"dingtalk|http://127.0.0.1:18080/robot/send?access_token=t", WebhookKind::kDingTalk,
         "http://127.0.0.1:18080/robot/send?access_token=t", "", false, "127.0.0.1", 18080,
         "/robot/send?access_token=t"},
        {" WeCom | https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k ", WebhookKind::kWeCom,
         "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k", "", true, "qyapi.weixin.qq.com", 443,
         "/cgi-bin/webhook/send?key=k"},
        {"json|https://oapi.dingtalk.com/robot/send", WebhookKind::kJson, "https://oapi.dingtalk.com/robot/send", "",
         true, "oapi.dingtalk.com", 443, "/robot/send"},
        // A secret is everything after the second bar, trimmed; it may hold bars and blanks.
        {"dingtalk|https://oapi.dingtalk.com/robot/send?access_token=t|SECabc", WebhookKind::kDingTalk,
         "https://oapi.dingtalk.com/robot/send?access_token=t", "SECabc", true, "oapi.dingtalk.com", 443,
         "/robot/send?access_token=t"},
        {"feishu|http://localhost:9/hook| a|b c= ", WebhookKind::kFeishu, "http://localhost:9/hook", "a|b c=", false,
         "localhost", 9, "/hook"},
        {"feishu|http://localhost:9/hook|", WebhookKind::kFeishu, "http://localhost:9/hook", "", false, "localhost", 9,
         "/hook"},
    };
    for (const Readable& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<Webhook> hook = ParseWebhookLine(c.line);
        ASSERT_TRUE(hook.has_value());
        EXPECT_EQ(hook->kind, c.kind);
        EXPECT_EQ(hook->url, c.url);
        EXPECT_EQ(hook->secret, c.secret);
        EXPECT_EQ(hook->https, c.https);
        EXPECT_EQ(hook->host, c.host);
        EXPECT_EQ(hook->port, c.port);
        EXPECT_EQ(hook->path, c.path);
    }
}

TEST(WebhookLine, SkipsWhatCannotBeSent) {
    const std::vector<std::string> lines = {
        "",
        "   ",
        "ftp://files.example.org/in",
        "https//missing.colon.example.org",
        "mailto:someone@example.org",
        "https://",
        "https:///path-without-host",
        "https://:8080/no-host",
        "https://hooks example.org/in",    // a blank inside
        "https://hooks.example.org/a b",   // a blank in the path
        "https://hooks.example.org/\x01",  // a control byte
        "https://hooks.example.org:0/",    // ports 1..65535
        "https://hooks.example.org:65536/",
        "https://hooks.example.org:80a/",
        "https://hooks.example.org:/",
        "https://hooks.example.org:123456/",
        "https://user:password@hooks.example.org/",
        "https://[::1/",  // brackets not closed
        "https://[not-an-address]/",
        "https://[::1]x/",
        "https://::1/",        // IPv6 needs brackets
        "https://999.1.1.1/",  // digits and dots that are no address
        "https://hooks..example.org/",
        "https://.example.org/",
        "https://-x.example.org/",
        "https://例子.example.org/",
        "slack|https://hooks.example.org/in",  // an unknown kind
        "|https://hooks.example.org/in",
        "https://hooks.example.org/in|SECRET",  // a URL where the kind goes
        "dingtalk|",
        "dingtalk||SEC",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseWebhookLine(line).has_value());
    }
}

TEST(WebhookLine, KindWordsReadBack) {
    for (const WebhookKind kind :
         {WebhookKind::kJson, WebhookKind::kDingTalk, WebhookKind::kWeCom, WebhookKind::kFeishu}) {
        const std::string word(WebhookKindWord(kind));
        SCOPED_TRACE(word);
        const std::optional<Webhook> hook = ParseWebhookLine(word + "|http://127.0.0.1/x");
        ASSERT_TRUE(hook.has_value());
        EXPECT_EQ(hook->kind, kind);
    }
    EXPECT_EQ(WebhookKindWord(WebhookKind::kDingTalk), "dingtalk");
    EXPECT_EQ(WebhookKindWord(WebhookKind::kFeishu), "feishu");
}

}  // namespace
}  // namespace morvane
