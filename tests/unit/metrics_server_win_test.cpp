// The metrics thread with real sockets on 127.0.0.1, inside the test bench's
// private network: a scrape, HEAD and a bad Host; idle clients against the
// connection limit and the head's deadline; a port already taken, a port
// changed by a reload and moved back while a client of the old listener is
// connected; accept failing for want of sockets without the loop spinning;
// and a stop with a client still connected. Time bounds
// here are loose on purpose: they catch a wait of the wrong kind (a deadline
// or a retry period), not a slow machine.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "metrics/http_request.h"
#include "metrics/metrics_server_win.h"
#include "metrics/metrics_text.h"
#include "import_swap_win.h"
#include "test_support.h"
#include "winsock_scope_win.h"

extern "C" decltype(accept)* __imp_accept;
extern "C" decltype(bind)* __imp_bind;

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using test::FreePort;
using test::Loopback;
using test::Socket;
using test::WinsockScope;

// A connected client whose reads give up after five seconds, or an invalid one when refused.
Socket Connect(uint16_t port) {
    Socket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const DWORD timeout_ms = 5000;
    setsockopt(s.handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms);
    const sockaddr_in address = Loopback(port);
    if (connect(s.handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Socket();
    return s;
}

// Connects as soon as the server listens (it starts on its own thread).
Socket ConnectWhenUp(uint16_t port) {
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        Socket s = Connect(port);
        if (s.handle != INVALID_SOCKET || Clock::now() > give_up) return s;
        std::this_thread::sleep_for(milliseconds(20));
    }
}

// Everything received until the server closes (or the read times out).
std::string ReadToClose(const Socket& s) {
    std::string received;
    char buffer[4096];
    for (;;) {
        const int got = recv(s.handle, buffer, sizeof buffer, 0);
        if (got <= 0) return received;
        received.append(buffer, static_cast<size_t>(got));
    }
}

std::string Ask(Socket s, const std::string& request) {
    if (s.handle == INVALID_SOCKET) return "refused";
    send(s.handle, request.data(), static_cast<int>(request.size()), 0);
    return ReadToClose(s);
}

std::string Scrape(uint16_t port) {
    return "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

MetricsSnapshot Sample() {
    MetricsSnapshot s;
    s.version = "1.2.0";
    s.start_time_ms = 1'700'000'000'000;
    s.interval_ms = 1000;
    s.last_round_end_ms = 1'700'000'060'000;
    TargetMetrics t;
    t.label = u"机房 \"A\"";
    t.host = "127.0.0.1";
    t.last_ms = 12;
    t.window_samples = 3;
    t.avg_ms = 12.5f;
    CountSample(t.counters, 12);
    CountSample(t.counters, -1);
    s.targets.push_back(t);
    return s;
}

// A server over one published snapshot, with settings the test changes as a reload would.
struct Served {
    LatestSnapshot latest;
    std::mutex mutex;
    MetricsSettings settings;
    std::vector<ListenFailure> failures;
    std::unique_ptr<MetricsServer> server;

    explicit Served(uint16_t port, const std::string& file = "", milliseconds retry = std::chrono::seconds(60)) {
        latest.Put(std::make_shared<const MetricsSnapshot>(Sample()));
        settings.port = port;
        settings.file = file;
        MetricsServerHooks hooks;
        hooks.settings = [this] {
            std::lock_guard<std::mutex> lock(mutex);
            return settings;
        };
        hooks.listen_failed = [this](const ListenFailure& failure) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(failure);
        };
        hooks.retry_period = retry;
        server = std::make_unique<MetricsServer>(latest, std::move(hooks));
        server->Start();
    }
    void SetPort(uint16_t port) {
        std::lock_guard<std::mutex> lock(mutex);
        settings.port = port;
    }
    size_t Failures() {
        std::lock_guard<std::mutex> lock(mutex);
        return failures.size();
    }
};

std::string Answer(int status, bool body, const std::string& text = RenderMetricsText(Sample())) {
    return BuildHttpResponse(HttpVerdict{true, status, body}, status == 200 ? text : "");
}

TEST(MetricsServerWin, AScrapeGetsTheSnapshotsTextAtOnce) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    const uint16_t port = FreePort();
    Served served(port);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const struct {
        const char* name;
        std::string request;
        std::string answer;
    } cases[] = {
        {"GET", Scrape(port), Answer(200, true)},
        {"HEAD", "HEAD /metrics HTTP/1.1\r\n" + host + "\r\n", Answer(200, false)},
        {"a rebound name", "GET /metrics HTTP/1.1\r\nHost: attacker.example:" + std::to_string(port) + "\r\n\r\n",
         Answer(400, true)},
        {"another path", "GET / HTTP/1.0\r\n\r\n", Answer(404, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Socket client = ConnectWhenUp(port);
        const Clock::time_point asked = Clock::now();
        EXPECT_EQ(Ask(std::move(client), c.request), c.answer);
        // Not held until a deadline: well under the two seconds of one.
        EXPECT_LT(Clock::now() - asked, milliseconds(1000));
    }
}

// Four idle clients fill the slots: a fifth is closed unanswered, and the
// idle ones are answered 400 and closed at the head's deadline, which frees
// their slots for the next scrape without the idle clients doing anything.
TEST(MetricsServerWin, IdleClientsHoldTheirSlotsOnlyUntilTheHeadDeadline) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    const uint16_t port = FreePort();
    Served served(port);
    std::vector<Socket> idle;
    idle.push_back(ConnectWhenUp(port));
    // One idle client does not hold up a scrape beside it.
    EXPECT_EQ(Ask(Connect(port), Scrape(port)), Answer(200, true));
    for (int i = 0; i < 3; ++i) idle.push_back(Connect(port));
    for (const Socket& s : idle) ASSERT_NE(s.handle, INVALID_SOCKET);

    Socket fifth = Connect(port);
    ASSERT_NE(fifth.handle, INVALID_SOCKET);  // the system accepts it; the server closes it
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(ReadToClose(fifth), "");
    EXPECT_LT(Clock::now() - asked, milliseconds(1000));

    for (const Socket& s : idle) EXPECT_EQ(ReadToClose(s), Answer(400, true));
    // The idle sockets stay open on this side: the server must not wait for them.
    EXPECT_EQ(Ask(Connect(port), Scrape(port)), Answer(200, true));
}

TEST(MetricsServerWin, APortAlreadyTakenIsToldOnceAndServedOnceFree) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    const uint16_t port = FreePort();
    auto holder = std::make_unique<Socket>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in address = Loopback(port);
    ASSERT_EQ(bind(holder->handle, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder->handle, 4), 0);

    Served served(port, "", milliseconds(200));
    // Told after the quiet retries of a freshly wanted port (kListenInUseGrace).
    const Clock::time_point give_up = Clock::now() + kListenInUseGrace + std::chrono::seconds(10);
    while (served.Failures() == 0 && Clock::now() < give_up) std::this_thread::sleep_for(milliseconds(20));
    ASSERT_EQ(served.Failures(), 1u);
    EXPECT_EQ(served.failures[0].address, 0x7F000001u);
    EXPECT_EQ(served.failures[0].port, port);
    EXPECT_EQ(served.failures[0].error, ListenError::kInUse);
    // Several retry periods: tried again, quietly.
    std::this_thread::sleep_for(milliseconds(700));
    EXPECT_EQ(served.Failures(), 1u);

    holder.reset();
    EXPECT_EQ(Ask(ConnectWhenUp(port), Scrape(port)), Answer(200, true));
    EXPECT_EQ(served.Failures(), 1u);
}

TEST(MetricsServerWin, AnotherPortClosesTheOldListenerAndServesOnTheNew) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    const uint16_t first = FreePort();
    uint16_t second = FreePort();
    while (second == first) second = FreePort();
    Served served(first);
    ASSERT_EQ(Ask(ConnectWhenUp(first), Scrape(first)), Answer(200, true));

    served.SetPort(second);
    EXPECT_EQ(Ask(ConnectWhenUp(second), Scrape(second)), Answer(200, true));
    EXPECT_EQ(Connect(first).handle, INVALID_SOCKET);
    EXPECT_EQ(served.Failures(), 0u);
}

// bind() as documented for a port bound with SO_EXCLUSIVEADDRUSE whose
// listener is closed while a connection it accepted is still active: refused
// with WSAEADDRINUSE (10048) until that connection ends. Wine lets such a bind
// through, so the refusal is played here for one port while the test says.
std::atomic<int> port_held_by_connection{-1};  // none
decltype(bind)* real_bind = nullptr;
int WSAAPI BindAsWindows(SOCKET s, const sockaddr* name, int length) {
    // sockaddr_in: the port at byte offset 2, two bytes in network order.
    const auto* bytes = reinterpret_cast<const unsigned char*>(name);
    const int port = length >= 4 ? bytes[2] * 256 + bytes[3] : -1;
    if (port == port_held_by_connection) {
        WSASetLastError(10048);
        return -1;  // SOCKET_ERROR
    }
    return real_bind(s, name, length);
}

// A reload moves the listener away and back while a client of the first
// listener is still connected: the bind is refused until that connection is
// gone, which takes no longer than its deadlines, so the port serves again
// within seconds and nothing is told.
TEST(MetricsServerWin, MovingBackToAPortWithAClientStillConnectedServesAgainUntold) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    test::ImportSwap<decltype(bind)> swap(__imp_bind, BindAsWindows);
    real_bind = swap.original();
    const uint16_t first = FreePort();
    uint16_t second = FreePort();
    while (second == first) second = FreePort();
    Served served(first);
    Socket open = ConnectWhenUp(first);
    ASSERT_NE(open.handle, INVALID_SOCKET);

    served.SetPort(second);
    ASSERT_EQ(Ask(ConnectWhenUp(second), Scrape(second)), Answer(200, true));
    port_held_by_connection = first;
    served.SetPort(first);
    // The client sends nothing; it gets its 400 at the head's deadline and goes.
    EXPECT_EQ(Ask(std::move(open), ""), Answer(400, true));
    port_held_by_connection = -1;
    EXPECT_EQ(Ask(ConnectWhenUp(first), Scrape(first)), Answer(200, true));
    EXPECT_EQ(served.Failures(), 0u);
}

// accept() as documented when the system has no socket or buffer for a
// waiting connection: INVALID_SOCKET, the reason from WSAGetLastError, and
// the connection left queued (so the listener stays readable).
std::atomic<int> failing_accept_code{0};
std::atomic<int> failing_accept_calls{0};
SOCKET WSAAPI FailingAccept(SOCKET, sockaddr*, int*) {
    ++failing_accept_calls;
    WSASetLastError(failing_accept_code);
    return INVALID_SOCKET;
}

TEST(MetricsServerWin, AcceptFailingForWantOfSocketsOrBuffersDoesNotSpin) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    const struct {
        const char* name;
        int code;
    } cases[] = {{"WSAEMFILE", 10024}, {"WSAENOBUFS", 10055}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t port = FreePort();
        Served served(port);
        ASSERT_EQ(Ask(ConnectWhenUp(port), Scrape(port)), Answer(200, true));
        failing_accept_code = c.code;
        failing_accept_calls = 0;
        std::optional<Socket> waiting;
        {
            test::ImportSwap<decltype(accept)> swap(__imp_accept, FailingAccept);
            waiting.emplace(Connect(port));
            ASSERT_NE(waiting->handle, INVALID_SOCKET);  // queued by the system
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // A spinning loop calls accept thousands of times a second; a
            // paused one a few.
            EXPECT_GE(failing_accept_calls.load(), 1);
            EXPECT_LE(failing_accept_calls.load(), 10);
        }
        // accept works again: the queued client is taken and answered.
        EXPECT_EQ(Ask(std::move(*waiting), Scrape(port)), Answer(200, true));
    }
}

// A client that never sends must not keep the program from ending, and the
// .prom file goes with the program.
TEST(MetricsServerWin, StopEndsAtOnceWithAClientConnectedAndRemovesTheFile) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "morvane.prom";
    const uint16_t port = FreePort();
    Served served(port, file.string());
    ASSERT_EQ(Ask(ConnectWhenUp(port), Scrape(port)), Answer(200, true));
    EXPECT_EQ(test::ReadBytes(file), RenderMetricsText(Sample()));
    Socket idle = Connect(port);
    ASSERT_NE(idle.handle, INVALID_SOCKET);
    std::this_thread::sleep_for(milliseconds(300));  // taken in by the server

    const Clock::time_point stopping = Clock::now();
    served.server->Stop();
    EXPECT_LT(Clock::now() - stopping, milliseconds(1000));
    EXPECT_EQ(ReadToClose(idle), "");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "morvane.prom.tmp"));
}

}  // namespace
}  // namespace morvane
