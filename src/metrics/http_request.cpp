// Request heads, read strictly: a scraper sends a plain request, and anything
// unusual is refused rather than guessed at.
#include "metrics/http_request.h"

#include <vector>

namespace morvane {
namespace {

// RFC 9110 token characters (methods and header names).
bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!IsTokenChar(c)) return false;
    }
    return true;
}

// Control characters other than a tab have no place in a head (a bare CR included).
bool HasControl(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) return true;
    }
    return false;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "127.0.0.1" or "localhost", with an optional ":port" of 1..65535.
bool IsLoopbackHost(std::string_view host) {
    const size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5) return false;
        uint32_t value = 0;
        for (const char c : port) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        if (value == 0 || value > 65535) return false;
        host = host.substr(0, colon);
    }
    return host == "127.0.0.1" || EqualsNoCase(host, "localhost");
}

HttpVerdict Answer(int status, bool body = true) { return HttpVerdict{true, status, body}; }

const char* ReasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 431: return "Request Header Fields Too Large";
        default: return "Internal Server Error";
    }
}

}  // namespace

HttpVerdict DecideHttpRequest(std::string_view received, const HttpListener& listener) {
    // Split into lines up to the first empty one after the request line.
    std::vector<std::string_view> lines;
    size_t at = 0;
    bool ended = false;
    while (at < received.size()) {
        const size_t lf = received.find('\n', at);
        if (lf == std::string_view::npos) break;
        std::string_view line = received.substr(at, lf - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = lf + 1;
        if (at > kMaxRequestHead) return Answer(431);
        if (line.empty()) {
            if (lines.empty()) continue;  // stray line ends before the request line
            ended = true;
            break;
        }
        lines.push_back(line);
    }
    if (!ended) return received.size() > kMaxRequestHead ? Answer(431) : HttpVerdict{};

    // Request line: METHOD SP target SP HTTP/1.x, single spaces.
    const std::string_view request = lines.front();
    const size_t sp1 = request.find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : request.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || request.find(' ', sp2 + 1) != std::string_view::npos) return Answer(400);
    const std::string_view method = request.substr(0, sp1);
    const std::string_view target = request.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = request.substr(sp2 + 1);
    if (!IsToken(method) || target.empty() || HasControl(target) || target.find('\t') != std::string_view::npos) {
        return Answer(400);
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return Answer(400);

    // Header fields: name: value, no blank before the colon, no folded lines.
    int hosts = 0;
    std::string_view host;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return Answer(400);
        const std::string_view value = line.substr(colon + 1);
        if (HasControl(value)) return Answer(400);
        if (EqualsNoCase(line.substr(0, colon), "host")) {
            ++hosts;
            host = TrimBlanks(value);
        }
    }
    // HTTP/1.1 requires exactly one Host; 1.0 may leave it out.
    if (hosts > 1 || (hosts == 0 && version == "HTTP/1.1")) return Answer(400);
    // A response to HEAD never carries a body, whatever its status.
    const bool head = method == "HEAD";
    if (listener.loopback && hosts == 1 && !IsLoopbackHost(host)) return Answer(400, !head);

    if (!head && method != "GET") return Answer(405);
    if (target.front() != '/') return Answer(400, !head);
    const std::string_view path = target.substr(0, target.find('?'));
    if (path != "/metrics") return Answer(404, !head);
    return Answer(200, !head);
}

std::string BuildHttpResponse(const HttpVerdict& given, std::string_view metrics) {
    // A head still unfinished (its deadline passed) is refused like a broken one.
    const HttpVerdict verdict = given.complete ? given : Answer(400);
    const int status = verdict.status;
    std::string body;
    const char* type = "text/plain; charset=utf-8";
    if (status == 200) {
        type = "text/plain; version=0.0.4; charset=utf-8";
    } else {
        body = std::string(ReasonPhrase(status)) + "\n";
    }
    const size_t length = status == 200 ? metrics.size() : body.size();
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
    out += "Content-Type: ";
    out += type;
    out += "\r\nContent-Length: " + std::to_string(length) + "\r\n";
    if (status == 405) out += "Allow: GET, HEAD\r\n";
    out += "Connection: close\r\n\r\n";
    if (verdict.body) out += status == 200 ? metrics : std::string_view(body);
    return out;
}

}  // namespace morvane
