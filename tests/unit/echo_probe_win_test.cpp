// The echo probe against the real ICMP helper and resolver, inside the test
// bench's private network: loopback answers, 127.0.0.3 stays silent.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "probe/echo_probe.h"

namespace morvane {
namespace {

// The program starts Winsock in its entry function; each test does it here.
struct WinsockScope {
    WinsockScope() {
        WSADATA data{};
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockScope() {
        if (started) WSACleanup();
    }
    WinsockScope(const WinsockScope&) = delete;
    WinsockScope& operator=(const WinsockScope&) = delete;
    bool started = false;
};

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(EchoProbeWin, LoopbackAnswers) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    EXPECT_GE(ProbeHost("127.0.0.1", 800), 0);
}

TEST(EchoProbeWin, UnresolvableNameIsLostWithoutWaitingForTheTimeout) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ProbeHost("no-such-host.invalid", 8000), -1);
    EXPECT_LT(MillisecondsSince(start), 5000);
}

// A silent host costs the timeout it is given: two timeouts far apart tell a
// probe that honours its timeout from one that waits for a fixed time.
TEST(EchoProbeWin, SilentHostIsLostAfterItsOwnTimeout) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    auto lost_after = [](int32_t timeout_ms) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ProbeHost("127.0.0.3", timeout_ms), -1);
        return MillisecondsSince(start);
    };
    const int64_t short_wait = lost_after(300);
    const int64_t long_wait = lost_after(1500);
    EXPECT_GE(short_wait, 250);
    EXPECT_LT(short_wait, 1000);
    EXPECT_GT(long_wait - short_wait, 800);   // about 1200
    EXPECT_LT(long_wait - short_wait, 2500);
}

}  // namespace
}  // namespace morvane
