// The `webhook` lines of config.ini: where a round's news is also sent (a
// group chat's robot or any web address that takes JSON). A line is
// "URL", "KIND|URL" or "KIND|URL|SECRET"; the URL and the secret are
// passwords, kept only in memory and never written anywhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// Tables may be indexed by kind: new kinds go at the end.
enum class WebhookKind : uint8_t { kJson, kDingTalk, kWeCom, kFeishu };

struct Webhook {
    WebhookKind kind = WebhookKind::kJson;
    std::string url;     // as written: http:// or https://, host, optional port, path and query
    std::string secret;  // the robot's signing secret; empty = unsigned
    // Read off the URL, for the program's own use and for naming the channel
    // without its token ("钉钉 (oapi.dingtalk.com)").
    bool https = false;
    std::string host;    // lower case, without brackets or port
    uint16_t port = 0;   // the URL's, or 80 / 443
    std::string path;    // from the first "/" on, with the query; "/" when the URL has none
};

// One line's value; nothing when it cannot be read (an unknown kind, a scheme
// other than http or https, no host, a bad port, blanks or control bytes in
// the URL), which is skipped like a target line without a host. Without a
// kind, the kind follows the host: oapi.dingtalk.com, qyapi.weixin.qq.com,
// open.feishu.cn and open.larksuite.com name their robots, any other is json.
std::optional<Webhook> ParseWebhookLine(std::string_view value);

// "json", "dingtalk", "wecom", "feishu": the words of the config line.
std::string_view WebhookKindWord(WebhookKind kind);

}  // namespace morvane
