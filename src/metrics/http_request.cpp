// Request heads, read strictly: a scraper sends a plain request, and anything
// unusual is refused rather than guessed at.
#include "metrics/http_request.h"

#include <algorithm>
#include <vector>

#include "config/ipv6_text.h"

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

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// RFC 3986 reg-name: unreserved, sub-delims and %HH (an IPv4 address is one too).
bool IsRegName(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
        if (c == '%') {
            if (i + 2 >= name.size() || !IsHexDigit(name[i + 1]) || !IsHexDigit(name[i + 2])) return false;
            i += 2;
            continue;
        }
        if (std::string_view("-._~!$&'()*+,;=").find(c) == std::string_view::npos) return false;
    }
    return true;
}

// "uri-host [ ':' port ]" split in two; false when it is not that shape. The
// port, when given, is 1..65535 in at most five digits: no client connected
// to port 0 or to an empty one. An IP literal is an IPv6 address in brackets;
// a zone or the IPvFuture form is refused: a scraper has no use for either.
bool SplitHostPort(std::string_view text, std::string_view& host) {
    std::string_view port;
    bool has_port = false;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view literal = text.substr(1, close - 1);
        if (literal.find('%') != std::string_view::npos || !ParseIpv6(literal)) return false;
        host = text.substr(0, close + 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            has_port = true;
        }
    } else {
        const size_t colon = text.find(':');
        host = text.substr(0, colon);
        if (!IsRegName(host)) return false;
        if (colon != std::string_view::npos) {
            port = text.substr(colon + 1);
            has_port = true;
        }
    }
    if (!has_port) return true;
    if (port.empty() || port.size() > 5) return false;
    uint32_t value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value != 0 && value <= 65535;
}

// 127.0.0.1 or localhost, any port, from a host already split off.
bool IsLoopbackName(std::string_view host) { return host == "127.0.0.1" || EqualsNoCase(host, "localhost"); }

// "HTTP/1.0" is 0, "HTTP/1.1" and any later 1.x 1 (served as 1.1, RFC 9110
// section 6.2: same major version); anything else -1.
int MinorVersion(std::string_view version) {
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[5] != '1' || version[6] != '.' ||
        version[7] < '0' || version[7] > '9') {
        return -1;
    }
    return version[7] == '0' ? 0 : 1;
}

// The absolute form "http://authority[/path][?query]" (RFC 9112 section 3.2.2):
// its authority, and what follows it (an empty path is "/", never /metrics).
// False when the target is not of that form with a valid authority; user info
// is refused (RFC 9110 section 4.2.4) and so is an empty host (section 4.2.1).
bool SplitAbsoluteForm(std::string_view target, std::string_view& host, std::string_view& path_and_query) {
    constexpr std::string_view kScheme = "http://";
    if (target.size() < kScheme.size() || !EqualsNoCase(target.substr(0, kScheme.size()), kScheme)) return false;
    target.remove_prefix(kScheme.size());
    const size_t end = std::min(target.find_first_of("/?"), target.size());
    if (!SplitHostPort(target.substr(0, end), host) || host.empty()) return false;
    path_and_query = target.substr(end);
    return true;
}

// The bytes after any empty lines that precede the request line.
std::string_view AfterLeadingLineEnds(std::string_view received) {
    while (true) {
        if (received.substr(0, 1) == "\n") {
            received.remove_prefix(1);
        } else if (received.substr(0, 2) == "\r\n") {
            received.remove_prefix(2);
        } else {
            return received;
        }
    }
}

// A CR not followed by LF (RFC 9112 section 2.2), known as soon as the byte
// after it arrived; a CR at the very end may still get its LF.
bool HasBareCr(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\r' && text[i + 1] != '\n') return true;
    }
    return false;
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
    // A response to HEAD never carries a body, whatever its status: the method
    // is known from the request line's first space on, even when the rest of
    // the head is refused.
    const bool head = AfterLeadingLineEnds(received).substr(0, 5) == "HEAD ";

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
        if (at > kMaxRequestHead) break;
        if (line.empty()) {
            if (lines.empty()) continue;  // stray line ends before the request line
            ended = true;
            break;
        }
        lines.push_back(line);
    }
    // A bare CR within the head's first kMaxRequestHead bytes is refused at
    // once, before the head ends: the same bytes read in any pieces give the
    // same answer, and a client that ended its head with CR CR LF is not left
    // waiting for the deadline.
    const size_t head_size = ended ? at : received.size();
    if (HasBareCr(received.substr(0, std::min(head_size, kMaxRequestHead)))) return Answer(400, !head);
    if (head_size > kMaxRequestHead) return Answer(431, !head);
    if (!ended) return HttpVerdict{};

    // Request line: METHOD SP target SP HTTP/1.x, single spaces.
    const std::string_view request = lines.front();
    const size_t sp1 = request.find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : request.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || request.find(' ', sp2 + 1) != std::string_view::npos) {
        return Answer(400, !head);
    }
    const std::string_view method = request.substr(0, sp1);
    const std::string_view target = request.substr(sp1 + 1, sp2 - sp1 - 1);
    const int minor = MinorVersion(request.substr(sp2 + 1));
    if (!IsToken(method) || target.empty() || HasControl(target) || target.find('\t') != std::string_view::npos ||
        minor < 0) {
        return Answer(400, !head);
    }

    // Header fields: name: value, no blank before the colon, no folded lines.
    int hosts = 0;
    std::string_view host_field;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return Answer(400, !head);
        const std::string_view value = line.substr(colon + 1);
        if (HasControl(value)) return Answer(400, !head);
        if (EqualsNoCase(line.substr(0, colon), "host")) {
            ++hosts;
            host_field = TrimBlanks(value);
        }
    }
    // HTTP/1.1 requires exactly one Host; 1.0 may leave it out. Its value is
    // uri-host[:port] on any listener (RFC 9112 section 3.2); an empty value
    // is that grammar's own, and no name at all.
    std::string_view host;
    if (hosts > 1 || (hosts == 0 && minor > 0)) return Answer(400, !head);
    if (hosts == 1 && !host_field.empty() && !SplitHostPort(host_field, host)) return Answer(400, !head);

    // In the absolute form the target's authority stands for the Host, which
    // is then not looked at (RFC 9112 section 3.2.2).
    std::string_view authority;
    std::string_view path_and_query = target;
    const bool absolute = target.front() != '/' && SplitAbsoluteForm(target, authority, path_and_query);
    if (listener.loopback) {
        if (absolute ? !IsLoopbackName(authority) : hosts == 1 && !IsLoopbackName(host)) return Answer(400, !head);
    }

    if (!head && method != "GET") return Answer(405);
    if (!absolute && target.front() != '/') return Answer(400, !head);
    const std::string_view path = path_and_query.substr(0, path_and_query.find('?'));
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
