// The WinHTTP post against a one-request HTTP/1.1 server that the test runs on
// 127.0.0.1, inside the bench's private network: what reaches the server, the
// answers that come back, a silent server, a closed port, Cancel() from another
// thread, and https:// to a plain HTTP listener. Time bounds are loose on
// purpose: they tell a bounded wait from an unbounded one, not a slow machine.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "notice/http_post_win.h"
#include "platform/version.h"
#include "winsock_scope_win.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using test::FreePort;
using test::Loopback;
using test::Socket;
using test::WinsockScope;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// The value of header `name` in an HTTP head, or "" when it has none.
std::string HeaderValue(const std::string& head, const std::string& name) {
    const std::string lower = Lower(head);
    const size_t at = lower.find("\r\n" + Lower(name) + ":");
    if (at == std::string::npos) return "";
    size_t begin = at + 3 + name.size();
    while (begin < head.size() && head[begin] == ' ') ++begin;
    return head.substr(begin, head.find("\r\n", begin) - begin);
}

std::string Answer(const std::string& status_line, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + status_line + "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

// One connection on 127.0.0.1, on its own thread: reads one request (its head
// and Content-Length bytes of body; or, in kFirstBytes, whatever comes first),
// then sends the scripted answer and closes; in kSilent holds the connection
// without a word until the test ends; in kDrip sends the scripted answer one
// byte every 100 ms until the test ends.
class ScriptedServer {
public:
    enum class Mode { kAnswer, kSilent, kFirstBytes, kDrip };

    explicit ScriptedServer(Mode mode, std::string answer = "") : mode_(mode), answer_(std::move(answer)) {
        listener_.handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = Loopback(0);
        int length = sizeof address;
        if (bind(listener_.handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener_.handle, 4) == 0 &&
            getsockname(listener_.handle, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedServer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    uint16_t port() const { return port_; }
    // True once a request (in kFirstBytes, any bytes) has arrived.
    bool WaitForRequest(milliseconds longest) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, longest, [this] { return received_; });
    }
    std::string Request() {
        std::lock_guard<std::mutex> lock(mutex_);
        return request_;
    }
    int Connections() {
        std::lock_guard<std::mutex> lock(mutex_);
        return connections_;
    }

private:
    bool Ending() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ending_;
    }

    void Run() {
        // Accepts until the test ends, so a second connection is counted too.
        while (!Ending()) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(listener_.handle, &readable);
            timeval tick{0, 100 * 1000};
            if (select(0, &readable, nullptr, nullptr, &tick) != 1) continue;
            Socket client(accept(listener_.handle, nullptr, nullptr));
            if (client.handle == INVALID_SOCKET) continue;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++connections_;
            }
            Serve(client);
        }
    }

    void Serve(const Socket& client) {
        const DWORD read_limit_ms = 10000;
        setsockopt(client.handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&read_limit_ms),
                   sizeof read_limit_ms);
        std::string request;
        char buffer[4096];
        for (;;) {
            const int got = recv(client.handle, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
            if (mode_ == Mode::kFirstBytes) break;
            const size_t head_end = request.find("\r\n\r\n");
            if (head_end == std::string::npos) continue;
            const std::string length = HeaderValue(request.substr(0, head_end + 2), "Content-Length");
            if (request.size() >= head_end + 4 + (length.empty() ? 0 : std::stoul(length))) break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            request_ = request;
            received_ = true;
        }
        changed_.notify_all();
        if (mode_ == Mode::kSilent) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return ending_; });
            return;
        }
        if (mode_ == Mode::kDrip) {
            std::unique_lock<std::mutex> lock(mutex_);
            for (size_t at = 0; at < answer_.size() && !ending_; ++at) {
                if (send(client.handle, answer_.data() + at, 1, 0) != 1) break;
                changed_.wait_for(lock, milliseconds(100), [this] { return ending_; });
            }
            return;
        }
        size_t sent = 0;
        while (sent < answer_.size()) {
            const int put = send(client.handle, answer_.data() + sent, static_cast<int>(answer_.size() - sent), 0);
            if (put <= 0) break;
            sent += static_cast<size_t>(put);
        }
        shutdown(client.handle, SD_SEND);
    }

    const Mode mode_;
    const std::string answer_;
    Socket listener_;
    uint16_t port_ = 0;
    std::mutex mutex_;  // guards the fields below
    std::condition_variable changed_;
    bool ending_ = false;
    bool received_ = false;
    int connections_ = 0;
    std::string request_;
    std::thread thread_;
};

std::string Url(uint16_t port, const std::string& rest, const std::string& scheme = "http") {
    return scheme + "://127.0.0.1:" + std::to_string(port) + rest;
}

HttpPostRequest Message(const std::string& url) {
    HttpPostRequest request;
    request.url = url;
    request.content_type = "application/json; charset=utf-8";
    request.body =
        "{\"msgtype\":\"text\",\"text\":{\"content\":\"\xE6\x9C\xBA\xE6\x88\xBF A \xE6\x81\xA2\xE5\xA4\x8D\"}}";
    return request;
}

// Error numbers and names as WinHTTP's and Winsock's error lists document them.
TEST(HttpPostWin, ErrorNumbersMapToTheSendersTerms) {
    const struct {
        uint32_t error;
        const char* name;
        HttpTransport transport;
    } cases[] = {
        {12007, "NAME_NOT_RESOLVED", HttpTransport::kNoNetwork},
        {12029, "CANNOT_CONNECT", HttpTransport::kNoNetwork},
        {12030, "CONNECTION_ERROR", HttpTransport::kNoNetwork},
        {12002, "TIMEOUT", HttpTransport::kTimeout},
        {12017, "OPERATION_CANCELLED", HttpTransport::kCancelled},
        {12037, "SECURE_CERT_DATE_INVALID", HttpTransport::kCertificate},
        {12038, "SECURE_CERT_CN_INVALID", HttpTransport::kCertificate},
        {12044, "CLIENT_AUTH_CERT_NEEDED", HttpTransport::kCertificate},
        {12045, "SECURE_INVALID_CA", HttpTransport::kCertificate},
        {12057, "SECURE_CERT_REV_FAILED", HttpTransport::kCertificate},
        {12157, "SECURE_CHANNEL_ERROR", HttpTransport::kCertificate},
        {12169, "SECURE_INVALID_CERT", HttpTransport::kCertificate},
        {12170, "SECURE_CERT_REVOKED", HttpTransport::kCertificate},
        {12175, "SECURE_FAILURE", HttpTransport::kCertificate},
        {12179, "SECURE_CERT_WRONG_USAGE", HttpTransport::kCertificate},
        // Winsock's numbers, which Wine's WinHTTP passes through.
        {10061, "WSAECONNREFUSED", HttpTransport::kNoNetwork},
        {10054, "WSAECONNRESET", HttpTransport::kNoNetwork},
        {10060, "WSAETIMEDOUT", HttpTransport::kTimeout},
        {12152, "INVALID_SERVER_RESPONSE", HttpTransport::kOther},
        {12005, "INVALID_URL", HttpTransport::kOther},
        {5, "ERROR_ACCESS_DENIED", HttpTransport::kOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TransportOfWinHttpError(c.error), c.transport);
    }
}

TEST(HttpPostWin, TheServerGetsThePostAsSent) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    ScriptedServer server(ScriptedServer::Mode::kAnswer, Answer("200 OK", "{}"));
    const HttpPostRequest message =
        Message(Url(server.port(), "/robot/send?access_token=t0k&timestamp=1766023325000&sign=a%2Bb%3D"));
    HttpPoster poster;
    const HttpPostResult result = poster.Post(message, 10000);
    EXPECT_EQ(result.transport, HttpTransport::kAnswered);
    ASSERT_TRUE(server.WaitForRequest(seconds(10)));
    const std::string request = server.Request();
    const size_t head_end = request.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << request;
    const std::string head = request.substr(0, head_end + 2);
    EXPECT_EQ(head.substr(0, head.find("\r\n")),
              "POST /robot/send?access_token=t0k&timestamp=1766023325000&sign=a%2Bb%3D HTTP/1.1");
    EXPECT_EQ(HeaderValue(head, "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(HeaderValue(head, "User-Agent"), "Morvane/" + std::string(kVersion));
    EXPECT_EQ(request.substr(head_end + 4), message.body);
}

TEST(HttpPostWin, AnswersComeBackWithTheirStatusAndBody) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    const std::string ok = "{\"errcode\":0,\"errmsg\":\"ok\"}";
    const std::string limited = "{\"errcode\":130101,\"errmsg\":\"send too fast\"}";
    const std::string large(100 * 1024, 'x');
    // Where a followed redirect would go: nothing listens there.
    const std::string elsewhere = Url(FreePort(), "/elsewhere");
    const struct {
        const char* name;
        std::string answer;
        int32_t status;
        std::string body;
    } cases[] = {
        {"200 with JSON", Answer("200 OK", ok), 200, ok},
        {"429", Answer("429 Too Many Requests", limited), 429, limited},
        {"500 without a body", Answer("500 Internal Server Error", ""), 500, ""},
        {"a redirect is an answer", Answer("302 Found", "", "Location: " + elsewhere + "\r\n"), 302, ""},
        {"a body past the limit is cut", Answer("200 OK", large), 200, large.substr(0, kHttpAnswerLimit)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(ScriptedServer::Mode::kAnswer, c.answer);
        HttpPoster poster;
        const HttpPostResult result = poster.Post(Message(Url(server.port(), "/hook")), 10000);
        EXPECT_EQ(result.transport, HttpTransport::kAnswered) << "error " << result.error;
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body.size(), c.body.size());
        EXPECT_TRUE(result.body == c.body) << "begins " << result.body.substr(0, 80);
    }
}

TEST(HttpPostWin, ASilentServerIsATimeout) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    ScriptedServer server(ScriptedServer::Mode::kSilent);
    HttpPoster poster;
    const Clock::time_point start = Clock::now();
    const HttpPostResult result = poster.Post(Message(Url(server.port(), "/hook")), 1000);
    const auto took = Clock::now() - start;
    EXPECT_EQ(result.transport, HttpTransport::kTimeout) << "error " << result.error;
    EXPECT_TRUE(server.WaitForRequest(seconds(1)));
    EXPECT_GT(took, milliseconds(500));
    EXPECT_LT(took, seconds(5));
}

// Every read completes well within the time, but the answer would take
// minutes: the post's time bounds the whole, not each step.
TEST(HttpPostWin, AnAnswerThatDripsIsATimeout) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    ScriptedServer server(ScriptedServer::Mode::kDrip, Answer("200 OK", std::string(10000, 'x')));
    HttpPoster poster;
    const Clock::time_point start = Clock::now();
    const HttpPostResult result = poster.Post(Message(Url(server.port(), "/hook")), 1500);
    const auto took = Clock::now() - start;
    EXPECT_EQ(result.transport, HttpTransport::kTimeout) << "error " << result.error;
    EXPECT_GT(took, milliseconds(1000));
    EXPECT_LT(took, seconds(5));
}

TEST(HttpPostWin, NothingListeningIsNoNetwork) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    HttpPoster poster;
    const HttpPostResult result = poster.Post(Message(Url(FreePort(), "/hook")), 10000);
    EXPECT_EQ(result.transport, HttpTransport::kNoNetwork) << "error " << result.error;
}

TEST(HttpPostWin, CancelEndsThePostInFlightAndEveryLaterOne) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    ScriptedServer server(ScriptedServer::Mode::kSilent);
    HttpPoster poster;
    Clock::time_point cancelled_at{};
    std::thread canceller([&] {
        // Once the post is surely in flight: its request has reached the server.
        server.WaitForRequest(seconds(10));
        cancelled_at = Clock::now();
        poster.Cancel();
    });
    const HttpPostResult result = poster.Post(Message(Url(server.port(), "/hook")), 30000);
    const Clock::time_point returned = Clock::now();
    canceller.join();
    EXPECT_EQ(result.transport, HttpTransport::kCancelled) << "error " << result.error;
    EXPECT_LT(returned - cancelled_at, seconds(2));

    const Clock::time_point later = Clock::now();
    EXPECT_EQ(poster.Post(Message(Url(server.port(), "/hook")), 30000).transport, HttpTransport::kCancelled);
    EXPECT_LT(Clock::now() - later, milliseconds(500));
    EXPECT_EQ(server.Connections(), 1);
}

TEST(HttpPostWin, HttpsToAPlainListenerFailsWithoutHanging) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    ScriptedServer server(ScriptedServer::Mode::kFirstBytes, Answer("400 Bad Request", ""));
    HttpPoster poster;
    const Clock::time_point start = Clock::now();
    const HttpPostResult result = poster.Post(Message(Url(server.port(), "/hook", "https")), 10000);
    EXPECT_NE(result.transport, HttpTransport::kAnswered) << "status " << result.status;
    EXPECT_LT(Clock::now() - start, seconds(5));
    // The handshake reached the listener, and nothing of the message did.
    ASSERT_TRUE(server.WaitForRequest(seconds(1)));
    EXPECT_EQ(server.Request().find("POST"), std::string::npos);
}

}  // namespace
}  // namespace morvane
