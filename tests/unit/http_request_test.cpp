// The metrics server's answers to request heads: every status, heads that
// arrive in pieces or with bare LF line ends, the Host rule on loopback, and
// the response's own head.
#include "metrics/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

constexpr HttpListener kLoopback{true};
constexpr HttpListener kWide{false};

TEST(HttpRequest, StatusByTable) {
    const struct {
        const char* name;
        std::string head;
        HttpListener listener;
        int status;
        bool body;
    } cases[] = {
        {"scrape", "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:9464\r\n\r\n", kLoopback, 200, true},
        {"head", "HEAD /metrics HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, 200, false},
        {"1.0 without host", "GET /metrics HTTP/1.0\r\n\r\n", kLoopback, 200, true},
        {"query ignored", "GET /metrics?name[]=up HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", kLoopback, 200, true},
        {"headers any case", "GET /metrics HTTP/1.1\r\nhOsT:LOCALHOST:9464 \r\nAccept: */*\r\n\r\n", kLoopback, 200,
         true},
        {"LF only", "GET /metrics HTTP/1.1\nHost: 127.0.0.1\n\n", kLoopback, 200, true},
        {"leading empty line", "\r\nGET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", kLoopback, 200, true},
        {"body after head ignored", "GET /metrics HTTP/1.1\r\nHost: localhost\r\n\r\nGARBAGE\r\n", kLoopback, 200,
         true},
        {"other path", "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, 404, true},
        {"longer path", "GET /metrics/x HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, 404, true},
        {"path prefix", "GET /metricsx HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, 404, true},
        {"head of other path", "HEAD /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, 404, false},
        {"post", "POST /metrics HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n", kLoopback, 405, true},
        {"lower-case get", "get /metrics HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, 405, true},
        {"options star", "OPTIONS * HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, 405, true},
        {"no version", "GET /metrics\r\n\r\n", kLoopback, 400, true},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", kLoopback, 400, true},
        {"version 0.9", "GET /metrics HTTP/0.9\r\n\r\n", kLoopback, 400, true},
        {"double space", "GET  /metrics HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, 400, true},
        {"trailing space", "GET /metrics HTTP/1.1 \r\nHost: localhost\r\n\r\n", kLoopback, 400, true},
        {"not origin form", "GET metrics HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, 400, true},
        {"1.1 without host", "GET /metrics HTTP/1.1\r\n\r\n", kLoopback, 400, true},
        {"two hosts", "GET /metrics HTTP/1.1\r\nHost: localhost\r\nHost: localhost\r\n\r\n", kLoopback, 400, true},
        {"header without colon", "GET /metrics HTTP/1.1\r\nHost: localhost\r\nBroken\r\n\r\n", kLoopback, 400, true},
        {"blank before colon", "GET /metrics HTTP/1.1\r\nHost : localhost\r\n\r\n", kLoopback, 400, true},
        {"folded line", "GET /metrics HTTP/1.1\r\nHost: localhost\r\n x\r\n\r\n", kLoopback, 400, true},
        {"bare CR in a value", "GET /metrics HTTP/1.1\r\nHost: local\rhost\r\n\r\n", kLoopback, 400, true},
        {"NUL in the path", std::string("GET /metrics\0 HTTP/1.1\r\nHost: localhost\r\n\r\n", 44), kLoopback, 400,
         true},
        {"rebinding name", "GET /metrics HTTP/1.1\r\nHost: evil.example:9464\r\n\r\n", kLoopback, 400, true},
        {"rebinding name, head", "HEAD /metrics HTTP/1.1\r\nHost: evil.example\r\n\r\n", kLoopback, 400, false},
        {"other loopback address", "GET /metrics HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n", kLoopback, 400, true},
        {"localhost as a suffix", "GET /metrics HTTP/1.1\r\nHost: localhost.evil.example\r\n\r\n", kLoopback, 400,
         true},
        {"bad port", "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:94x\r\n\r\n", kLoopback, 400, true},
        {"port out of range", "GET /metrics HTTP/1.1\r\nHost: localhost:65536\r\n\r\n", kLoopback, 400, true},
        {"empty port", "GET /metrics HTTP/1.1\r\nHost: localhost:\r\n\r\n", kLoopback, 400, true},
        {"empty host", "GET /metrics HTTP/1.1\r\nHost:\r\n\r\n", kLoopback, 400, true},
        {"bad host first, then 404", "GET /x HTTP/1.1\r\nHost: evil.example\r\n\r\n", kLoopback, 400, true},
        {"any host when listening wide", "GET /metrics HTTP/1.1\r\nHost: desk-12.office:9464\r\n\r\n", kWide, 200,
         true},
        {"1.1 still needs a host when wide", "GET /metrics HTTP/1.1\r\n\r\n", kWide, 400, true},
        // The absolute form: its authority stands for the Host.
        {"absolute form", "GET http://127.0.0.1:9101/metrics HTTP/1.1\r\nHost: 127.0.0.1:9101\r\n\r\n", kLoopback,
         200, true},
        {"absolute form, scheme in capitals, query",
         "GET HTTP://localhost/metrics?x=1 HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, 200, true},
        {"absolute form, 1.0 without host", "GET http://127.0.0.1:9101/metrics HTTP/1.0\r\n\r\n", kLoopback, 200, true},
        {"absolute form when wide",
         "GET http://desk-12.office:9464/metrics HTTP/1.1\r\nHost: desk-12.office:9464\r\n\r\n", kWide, 200, true},
        {"absolute form, other path", "GET http://127.0.0.1:9101/ HTTP/1.1\r\nHost: 127.0.0.1:9101\r\n\r\n", kLoopback,
         404, true},
        {"absolute form, no path", "GET http://127.0.0.1:9101 HTTP/1.1\r\nHost: 127.0.0.1:9101\r\n\r\n", kLoopback, 404,
         true},
        {"absolute form names a rebinding name", "GET http://evil.example/metrics HTTP/1.0\r\n\r\n", kLoopback, 400,
         true},
        {"absolute form's name against a loopback Host",
         "GET http://evil.example:9101/metrics HTTP/1.1\r\nHost: 127.0.0.1:9101\r\n\r\n", kLoopback, 400, true},
        {"absolute form with user info", "GET http://u@127.0.0.1/metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", kWide,
         400, true},
        {"absolute form without a host", "GET http:///metrics HTTP/1.1\r\nHost: desk\r\n\r\n", kWide, 400, true},
        {"another scheme", "GET ftp://127.0.0.1/metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", kLoopback, 400, true},
        // Host must be a host and an optional port, whatever the listener.
        {"a list as Host when wide", "GET /metrics HTTP/1.1\r\nHost: localhost, evil\r\n\r\n", kWide, 400, true},
        {"user info in Host when wide", "GET /metrics HTTP/1.1\r\nHost: evil@localhost\r\n\r\n", kWide, 400, true},
        {"bad port when wide", "GET /metrics HTTP/1.1\r\nHost: desk-12:94x\r\n\r\n", kWide, 400, true},
        {"IPv6 literal when wide", "GET /metrics HTTP/1.1\r\nHost: [fd00::1]:9464\r\n\r\n", kWide, 200, true},
        {"open IPv6 literal", "GET /metrics HTTP/1.1\r\nHost: [fd00::1:9464\r\n\r\n", kWide, 400, true},
        {"zone in an IPv6 literal", "GET /metrics HTTP/1.1\r\nHost: [fe80::1%3]\r\n\r\n", kWide, 400, true},
        {"percent-encoded name when wide", "GET /metrics HTTP/1.1\r\nHost: desk%2D12\r\n\r\n", kWide, 200, true},
        {"empty Host of 1.1 when wide", "GET /metrics HTTP/1.1\r\nHost:\r\n\r\n", kWide, 200, true},
        // Versions: a later 1.x is served as 1.1.
        {"HTTP/1.2", "GET /metrics HTTP/1.2\r\nHost: localhost\r\n\r\n", kLoopback, 200, true},
        {"HTTP/1.2 needs a host", "GET /metrics HTTP/1.2\r\n\r\n", kLoopback, 400, true},
        {"HTTP/1.10", "GET /metrics HTTP/1.10\r\nHost: localhost\r\n\r\n", kLoopback, 400, true},
        {"lower-case version", "GET /metrics http/1.1\r\nHost: localhost\r\n\r\n", kLoopback, 400, true},
        {"HTTP/3.0", "GET /metrics HTTP/3.0\r\nHost: localhost\r\n\r\n", kLoopback, 400, true},
        // A bare CR is refused as soon as the byte after it shows it is bare.
        {"bare CR before the last LF", "GET /metrics HTTP/1.1\r\nHost: localhost\r\n\r\r\n", kLoopback, 400, true},
        {"bare CR, nothing more yet", "GET /metrics HTTP/1.1\r\nHost: localhost\r\n\r\r", kLoopback, 400, true},
        {"bare CR in the request line", "GET /metrics\rHTTP/1.1", kLoopback, 400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpVerdict v = DecideHttpRequest(c.head, c.listener);
        EXPECT_TRUE(v.complete);
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(v.body, c.body);
    }
}

// HEAD is answered with the head alone, whatever the status, byte for byte.
TEST(HttpRequest, HeadNeverGetsABody) {
    const std::string metrics = "morvane_build_info{version=\"1.1.0\"} 1\n";
    const std::string k200 =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\nContent-Length: 38\r\n"
        "Connection: close\r\n\r\n";
    const std::string k400 =
        "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 12\r\n"
        "Connection: close\r\n\r\n";
    const std::string k404 =
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 10\r\n"
        "Connection: close\r\n\r\n";
    const std::string k431 =
        "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Length: 32\r\nConnection: close\r\n\r\n";
    const struct {
        const char* name;
        std::string head;
        HttpListener listener;
        const std::string& response;
    } cases[] = {
        {"scrape", "HEAD /metrics HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, k200},
        {"absolute form", "HEAD http://127.0.0.1:9101/metrics HTTP/1.1\r\nHost: 127.0.0.1:9101\r\n\r\n", kLoopback,
         k200},
        {"other path", "HEAD /x HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, k404},
        {"no host", "HEAD /metrics HTTP/1.1\r\n\r\n", kLoopback, k400},
        {"two hosts", "HEAD /metrics HTTP/1.1\r\nHost: localhost\r\nHost: localhost\r\n\r\n", kLoopback, k400},
        {"header without colon", "HEAD /metrics HTTP/1.1\r\nHost: localhost\r\nBroken\r\n\r\n", kLoopback, k400},
        {"folded line", "HEAD /metrics HTTP/1.1\r\nHost: localhost\r\n x\r\n\r\n", kLoopback, k400},
        {"unknown version", "HEAD /metrics HTTP/2.0\r\nHost: localhost\r\n\r\n", kLoopback, k400},
        {"tab in the target", "HEAD /met\trics HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, k400},
        {"double space", "HEAD  /metrics HTTP/1.1\r\nHost: localhost\r\n\r\n", kLoopback, k400},
        {"bare CR", "HEAD /metrics HTTP/1.1\r\nHost: localhost\r\n\r\r\n", kLoopback, k400},
        {"bad Host when wide", "HEAD /metrics HTTP/1.1\r\nHost: evil@localhost\r\n\r\n", kWide, k400},
        {"absolute form, other name", "HEAD http://evil.example/metrics HTTP/1.0\r\n\r\n", kLoopback, k400},
        {"too long", "HEAD /metrics HTTP/1.1\r\nX-Pad: " + std::string(kMaxRequestHead, 'a'), kLoopback, k431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpVerdict v = DecideHttpRequest(c.head, c.listener);
        EXPECT_TRUE(v.complete);
        EXPECT_EQ(BuildHttpResponse(v, metrics), c.response);
    }
}

TEST(HttpRequest, HeadArrivingInPiecesWaitsForItsEnd) {
    for (const std::string& head : {std::string("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
                                   std::string("GET /metrics HTTP/1.1\nHost: 127.0.0.1\n\n")}) {
        // Every prefix short of the whole head is "read more"; the whole is the answer.
        for (size_t cut = 0; cut < head.size(); ++cut) {
            SCOPED_TRACE(cut);
            EXPECT_FALSE(DecideHttpRequest(head.substr(0, cut), kLoopback).complete);
        }
        const HttpVerdict v = DecideHttpRequest(head, kLoopback);
        EXPECT_TRUE(v.complete);
        EXPECT_EQ(v.status, 200);
    }
}

TEST(HttpRequest, HeadOver4KiBIs431AsSoonAsItIsTooLong) {
    const std::string start = "GET /metrics HTTP/1.1\r\nHost: localhost\r\nX-Pad: ";
    const std::string end = "\r\n\r\n";
    // A head of exactly 4096 bytes is served; one byte more is refused.
    const std::string fits = start + std::string(kMaxRequestHead - start.size() - end.size(), 'a') + end;
    ASSERT_EQ(fits.size(), kMaxRequestHead);
    EXPECT_EQ(DecideHttpRequest(fits, kLoopback).status, 200);
    const std::string over = start + std::string(kMaxRequestHead - start.size() - end.size() + 1, 'a') + end;
    EXPECT_EQ(DecideHttpRequest(over, kLoopback).status, 431);

    // Without an end in sight: read more up to the limit, 431 past it.
    const std::string endless = start + std::string(kMaxRequestHead, 'a');
    EXPECT_FALSE(DecideHttpRequest(endless.substr(0, kMaxRequestHead), kLoopback).complete);
    const HttpVerdict v = DecideHttpRequest(endless.substr(0, kMaxRequestHead + 1), kLoopback);
    EXPECT_TRUE(v.complete);
    EXPECT_EQ(v.status, 431);
    // Line ends alone never end a head that has not begun.
    EXPECT_EQ(DecideHttpRequest(std::string(kMaxRequestHead + 2, '\n'), kLoopback).status, 431);
}

TEST(HttpRequest, ResponseHeadsAndBodies) {
    const std::string metrics = "morvane_build_info{version=\"1.1.0\"} 1\n";
    EXPECT_EQ(BuildHttpResponse({true, 200, true}, metrics),
              "HTTP/1.1 200 OK\r\n"
              "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
              "Content-Length: 38\r\n"
              "Connection: close\r\n"
              "\r\n" +
                  metrics);
    // HEAD: the length of what GET would send, and nothing after the head.
    EXPECT_EQ(BuildHttpResponse({true, 200, false}, metrics),
              "HTTP/1.1 200 OK\r\n"
              "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
              "Content-Length: 38\r\n"
              "Connection: close\r\n"
              "\r\n");
    EXPECT_EQ(BuildHttpResponse({true, 405, true}, metrics),
              "HTTP/1.1 405 Method Not Allowed\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n"
              "Content-Length: 19\r\n"
              "Allow: GET, HEAD\r\n"
              "Connection: close\r\n"
              "\r\n"
              "Method Not Allowed\n");
    const struct {
        int status;
        const char* start;
    } errors[] = {{400, "HTTP/1.1 400 Bad Request\r\n"},
                  {404, "HTTP/1.1 404 Not Found\r\n"},
                  {431, "HTTP/1.1 431 Request Header Fields Too Large\r\n"}};
    for (const auto& e : errors) {
        SCOPED_TRACE(e.status);
        const std::string response = BuildHttpResponse({true, e.status, true}, metrics);
        EXPECT_EQ(response.rfind(e.start, 0), 0u);
        EXPECT_EQ(response.find("morvane_"), std::string::npos);  // never the metrics with an error
        const size_t split = response.find("\r\n\r\n");
        ASSERT_NE(split, std::string::npos);
        const std::string body = response.substr(split + 4);
        EXPECT_NE(response.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
        EXPECT_NE(response.find("Connection: close\r\n"), std::string::npos);
    }
    // A head whose deadline passed unfinished is refused.
    EXPECT_EQ(BuildHttpResponse(HttpVerdict{}, metrics).rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
}

}  // namespace
}  // namespace morvane
