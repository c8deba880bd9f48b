// The probes against the real ICMP helper, sockets and resolver, inside the
// test bench's private network: loopback answers, 127.0.0.3 stays silent (its
// echo requests and TCP packets are dropped).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "probe/echo_probe.h"
#include "probe/target_probe.h"
#include "winsock_scope_win.h"

namespace morvane {
namespace {

using test::WinsockScope;

struct SocketScope {
    SOCKET handle;
    SocketScope(SOCKET s) : handle(s) {}
    ~SocketScope() {
        if (handle != INVALID_SOCKET) closesocket(handle);
    }
    SocketScope(const SocketScope&) = delete;
    SocketScope& operator=(const SocketScope&) = delete;
};

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(EchoProbeWin, LoopbackAnswers) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    EXPECT_GE(ProbeHost("127.0.0.1", AddressFamily::kAny, 800), 0);
}

TEST(EchoProbeWin, UnresolvableNameIsLostWithoutWaitingForTheTimeout) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ProbeHost("no-such-host.invalid", AddressFamily::kAny, 8000), -1);
    EXPECT_LT(MillisecondsSince(start), 5000);
}

// A silent host costs the timeout it is given: two timeouts far apart tell a
// probe that honours its timeout from one that waits for a fixed time.
void ExpectLostAfterItsOwnTimeout(const std::string& host) {
    auto lost_after = [&host](int32_t timeout_ms) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ProbeTargetHost(host, timeout_ms), -1);
        return MillisecondsSince(start);
    };
    const int64_t short_wait = lost_after(300);
    const int64_t long_wait = lost_after(1500);
    EXPECT_GE(short_wait, 250);
    EXPECT_LT(short_wait, 1000);
    EXPECT_GT(long_wait - short_wait, 800);  // about 1200
    EXPECT_LT(long_wait - short_wait, 2500);
}

TEST(EchoProbeWin, NamesAreLookedUp) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    // The hosts file answers "localhost"; bytes that are not UTF-8 name nothing.
    EXPECT_GE(ProbeHost("localhost", AddressFamily::kAny, 800), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ProbeHost("localhos\xF4", AddressFamily::kAny, 5000), -1);
    EXPECT_LT(MillisecondsSince(start), 2500);
}

TEST(EchoProbeWin, SilentHostIsLostAfterItsOwnTimeout) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    ExpectLostAfterItsOwnTimeout("127.0.0.3");
}

// A TCP socket on 127.0.0.1 (or ::1) with a port of its own, listening or not.
struct LoopbackSocket {
    explicit LoopbackSocket(bool listening, int family = AF_INET) : owned{socket(family, SOCK_STREAM, IPPROTO_TCP)} {
        const SOCKET handle = owned.handle;
        sockaddr_storage address{};
        int size = 0;
        if (family == AF_INET6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            size = sizeof(sockaddr_in6);
        } else {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof(sockaddr_in);
        }
        if (handle == INVALID_SOCKET || bind(handle, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            (listening && listen(handle, 4) != 0)) {
            return;
        }
        port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                        : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        host = family == AF_INET6 ? "[::1]" : "127.0.0.1";
    }
    std::string Target() const { return host + ":" + std::to_string(port); }
    // Whether a probe's connection waits in the listener's queue.
    bool Accepts() const {
        u_long non_blocking = 1;
        if (ioctlsocket(owned.handle, FIONBIO, &non_blocking) != 0) return false;
        const SocketScope accepted{accept(owned.handle, nullptr, nullptr)};
        return accepted.handle != INVALID_SOCKET;
    }
    SocketScope owned;
    int port = 0;
    std::string host;
};

TEST(TcpProbeWin, ListenerAnswers) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    for (const int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family == AF_INET6 ? "IPv6" : "IPv4");
        LoopbackSocket listener(true, family);
        ASSERT_NE(listener.port, 0);
        EXPECT_GE(ProbeTargetHost(listener.Target(), 800), 0);
        // The probe really connected: its connection waits in the listener's queue.
        EXPECT_TRUE(listener.Accepts());
    }
}

TEST(TcpProbeWin, RefusalIsAnAnswer) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    LoopbackSocket closed(false);  // holds the port so that nobody listens on it
    ASSERT_NE(closed.port, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_GE(ProbeTargetHost(closed.Target(), 5000), 0);
    EXPECT_LT(MillisecondsSince(start), 2500);
}

TEST(TcpProbeWin, SilentPortIsLostAfterItsOwnTimeout) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    ExpectLostAfterItsOwnTimeout("127.0.0.3:443");
}

TEST(TcpProbeWin, HostTextPicksTheProbe) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    // A loopback host answers the echo, bracketed or not; a port that no probe
    // can use, or a name that does not resolve, is lost without any wait.
    EXPECT_GE(ProbeTargetHost("127.0.0.1", 800), 0);
    EXPECT_GE(ProbeTargetHost("[127.0.0.1]", 800), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ProbeTargetHost("127.0.0.1:0", 5000), -1);
    EXPECT_EQ(ProbeTargetHost("no-such-host.invalid:80", 8000), -1);
    EXPECT_LT(MillisecondsSince(start), 5000);
}

}  // namespace
}  // namespace morvane
