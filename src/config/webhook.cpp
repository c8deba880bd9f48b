// Reading a `webhook` line: the kind, the URL taken apart into what a
// connection needs (scheme, host, port, path) and the secret. Strict about the
// URL, since a line that cannot be sent anywhere is better skipped than tried.
#include "config/webhook.h"

#include <array>
#include <utility>

#include "config/config_file.h"
#include "config/ipv4_text.h"
#include "config/ipv6_text.h"

namespace morvane {

namespace {

constexpr std::array<std::string_view, 4> kKindWords = {"json", "dingtalk", "wecom", "feishu"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Lower(c);
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != prefix[i]) return false;
    }
    return true;
}

std::optional<WebhookKind> KindOfWord(std::string_view word) {
    const std::string lower = LowerText(word);
    for (size_t i = 0; i < kKindWords.size(); ++i) {
        if (lower == kKindWords[i]) return static_cast<WebhookKind>(i);
    }
    return std::nullopt;
}

// The robots' own hosts; any other host takes plain JSON.
WebhookKind KindOfHost(std::string_view host) {
    if (host == "oapi.dingtalk.com") return WebhookKind::kDingTalk;
    if (host == "qyapi.weixin.qq.com") return WebhookKind::kWeCom;
    if (host == "open.feishu.cn" || host == "open.larksuite.com") return WebhookKind::kFeishu;
    return WebhookKind::kJson;
}

// Blanks and control bytes have no place in a URL that is sent as written.
bool HasBlankOrControl(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return true;
    }
    return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A host name of letters, digits, '-', '_' and dots between non-empty labels
// (a final dot allowed), or, when it is only digits and dots, a dotted IPv4
// address that reads back exactly.
bool IsHostName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.front() == '-') return false;
    bool only_digits_and_dots = true;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = Lower(name[i]);
        const bool letter = c >= 'a' && c <= 'z';
        if (!letter && !IsDigit(c) && c != '-' && c != '_' && c != '.') return false;
        if (c == '.' && i > 0 && name[i - 1] == '.') return false;
        if (!IsDigit(c) && c != '.') only_digits_and_dots = false;
    }
    if (only_digits_and_dots) return ParseIpv4(name).has_value();
    return true;
}

// "1".."65535" in decimal digits, at most five of them.
std::optional<uint16_t> ParsePort(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    uint32_t value = 0;
    for (const char c : digits) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

// Scheme, host and port, path: what a connection needs. Nothing for a URL
// that is not plain http or https to a readable host.
bool ReadUrl(std::string_view url, Webhook& hook) {
    if (url.empty() || HasBlankOrControl(url)) return false;
    std::string_view rest;
    if (StartsWithNoCase(url, "https://")) {
        hook.https = true;
        rest = url.substr(8);
    } else if (StartsWithNoCase(url, "http://")) {
        hook.https = false;
        rest = url.substr(7);
    } else {
        return false;
    }
    const size_t authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    std::string_view after = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    // A user name and password in the URL: not a form a webhook uses, and a
    // password that would end up in the channel's name.
    if (authority.find('@') != std::string_view::npos) return false;

    std::string_view host;
    std::string_view port_text;
    bool has_port = false;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        if (!ParseIpv6(host)) return false;
        const std::string_view tail = authority.substr(close + 1);
        if (!tail.empty()) {
            if (tail.front() != ':') return false;
            port_text = tail.substr(1);
            has_port = true;
        }
    } else {
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port_text = authority.substr(colon + 1);
            has_port = true;
        }
        if (!IsHostName(host)) return false;
    }
    if (has_port) {
        const std::optional<uint16_t> port = ParsePort(port_text);
        if (!port) return false;
        hook.port = *port;
    } else {
        hook.port = hook.https ? 443 : 80;
    }
    hook.host = LowerText(host);

    // The fragment never leaves the computer.
    after = after.substr(0, after.find('#'));
    if (after.empty() || after.front() != '/') {
        // Built in one go: GCC 12 misreads an append to a one-byte string as overlapping (-Wrestrict).
        hook.path = std::string(1 + after.size(), '/');
        after.copy(hook.path.data() + 1, after.size());
    } else {
        hook.path = std::string(after);
    }
    return true;
}

}  // namespace

std::optional<Webhook> ParseWebhookLine(std::string_view value) {
    const std::string line = Trim(value);
    Webhook hook;
    std::optional<WebhookKind> kind;
    std::string url;
    const size_t first_bar = line.find('|');
    if (first_bar == std::string::npos) {
        url = line;
    } else {
        kind = KindOfWord(Trim(std::string_view(line).substr(0, first_bar)));
        if (!kind) return std::nullopt;
        const size_t second_bar = line.find('|', first_bar + 1);
        url = Trim(std::string_view(line).substr(first_bar + 1, second_bar - (first_bar + 1)));
        // The secret is everything after the second bar, bars included.
        if (second_bar != std::string::npos) hook.secret = Trim(std::string_view(line).substr(second_bar + 1));
    }
    if (!ReadUrl(url, hook)) return std::nullopt;
    hook.url = std::move(url);
    hook.kind = kind ? *kind : KindOfHost(hook.host);
    return hook;
}

std::string_view WebhookKindWord(WebhookKind kind) {
    const auto index = static_cast<size_t>(kind);
    return index < kKindWords.size() ? kKindWords[index] : std::string_view();
}

}  // namespace morvane
