// The metrics server's whole HTTP: what to answer to the bytes a client has
// sent so far. Portable and free of sockets, so that every answer is decided
// here and checked by table tests and a fuzz target; the socket layer only
// reads, asks, and sends what BuildHttpResponse gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

inline constexpr size_t kMaxRequestHead = 4096;  // bytes up to and including the blank line

struct HttpListener {
    // On a loopback address the Host header must name this machine
    // (127.0.0.1 or localhost, any port): a web page that rebinds its own name
    // to 127.0.0.1 sends its own name there, and must not read the metrics.
    bool loopback = true;
};

struct HttpVerdict {
    bool complete = false;  // false: the head is not whole yet, read more
    int status = 0;         // 200, 400, 404, 405 or 431 when complete
    bool body = false;      // the answer's body follows its head (never for HEAD)
};

// Decides on the bytes received so far. The head ends at the first empty line
// (CRLF or a bare LF; empty lines before the request line are skipped). GET or
// HEAD of /metrics, with any query, as an origin form or an absolute
// "http://host[:port]/metrics" (whose host then stands for the Host), in
// HTTP/1.0 or any 1.x (served as 1.1) is 200; another path 404; another method
// 405; a head that does not parse, a Host that is not host[:port], or one the
// listener refuses, 400, and a CR not followed by LF 400 as soon as the next
// byte shows it; a head longer than kMaxRequestHead 431, as soon as that many
// bytes came without its end. A request whose method is HEAD gets no body,
// whatever the status. Anything after the head (a body) is never looked at:
// the connection closes.
HttpVerdict DecideHttpRequest(std::string_view received, const HttpListener& listener);

// The whole answer for a complete verdict: the head with Content-Type,
// Content-Length and Connection: close, then the body. `metrics` is the text
// of a 200 (also for HEAD, whose Content-Length is that of the text it leaves
// out); an error gets a one-line text of its own. An incomplete verdict (the
// head's deadline passed) is answered as a 400.
std::string BuildHttpResponse(const HttpVerdict& verdict, std::string_view metrics);

}  // namespace morvane
