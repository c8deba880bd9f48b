// ICMPv6 echo through the seam of icmp6_win.h, fed replies built byte by byte
// as the documentation lays them out: the echo probe's samples, the route
// tracer's hops by hop limit, the buffer and addresses handed to the call, a
// system without Icmp6CreateFile (Wine 8), and IPv4-mapped targets probed over
// IPv4.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winternl.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "config/ipv6_text.h"
#include "probe/echo_probe.h"
#include "probe/hop_probe_win.h"
#include "probe/icmp6_win.h"
#include "probe/target_probe.h"
#include "route/route_table.h"
#include "route/route_trace_win.h"
#include "winsock_scope_win.h"

namespace morvane {
namespace {

// The reply buffer's bytes as the documentation lays them out, written out
// here rather than taken from the program's declarations. IPV6_ADDRESS_EX is
// declared inside #pragma pack(1) in ipexport.h: sin6_port at 0, sin6_flowinfo
// at 2, sin6_addr at 6, sin6_scope_id at 22, 26 bytes. ICMPV6_ECHO_REPLY is not
// packed: Address at 0, Status at 28, RoundTripTime at 32, the reply data at 36.
constexpr size_t kAddressAt = 6;
constexpr size_t kStatusAt = 28;
constexpr size_t kRoundTripAt = 32;
constexpr size_t kDataAt = 36;
constexpr size_t kIoStatusBlockSize = 16;  // x64: a pointer-sized status and a ULONG_PTR
// An error message quotes the invoking packet: its IPv6 header (40 bytes), the
// echo request's ICMPv6 header (8) and its data.
constexpr size_t kQuotedHeaders = 40 + 8;

void PutUlong(unsigned char* buffer, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) buffer[at + i] = static_cast<unsigned char>(value >> (8 * i));  // little-endian
}

uint32_t GetUlong(const unsigned char* buffer, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(buffer[at + i]) << (8 * i);
    return value;
}

// What the fake call gives for one request.
struct FakeReply {
    DWORD replies = 1;        // the call's result
    ULONG status = IP_SUCCESS;
    const char* from = "";    // who answered
    unsigned int rtt_ms = 0;
    bool filled = true;       // whether the call writes a reply record; false: the buffer stays as it was
};

// The IP helper as a table: a reply by hop limit (0 for a request without
// options, as the echo probe sends); a hop limit beyond the table gets the
// reply of its last row (the destination answers whatever is left). Every call is checked against what the
// documentation asks of it; what went wrong is kept in `problems`. The parser
// does what the documentation says of Icmp6ParseReplies: 1 for a record whose
// Status is IP_SUCCESS or IP_TTL_EXPIRED_TRANSIT, 0 for any other, which stays
// in the buffer.
struct FakeIcmp6 {
    std::map<int, FakeReply> by_hop_limit;
    bool create_fails = false;
    std::mutex mutex;
    int creates = 0;
    int closes = 0;
    int sends = 0;
    std::vector<std::string> problems;
    HANDLE const kHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x1234));

    void Problem(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        problems.push_back(what);
    }

    Icmp6Calls Calls() {
        Icmp6Calls calls;
        calls.create = [this]() -> HANDLE {
            std::lock_guard<std::mutex> lock(mutex);
            ++creates;
            if (create_fails) {
                SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
                return INVALID_HANDLE_VALUE;
            }
            return kHandle;
        };
        calls.send = [this](HANDLE icmp, sockaddr_in6* source, sockaddr_in6* destination, void* request,
                            WORD request_size, IP_OPTION_INFORMATION* options, void* reply, DWORD reply_size,
                            DWORD) -> DWORD {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++sends;
            }
            if (icmp != kHandle) Problem("not the handle created");
            static const sockaddr_in6 kAny = [] {
                sockaddr_in6 any{};
                any.sin6_family = AF_INET6;
                any.sin6_addr = in6addr_any;
                return any;
            }();
            if (source == nullptr || std::memcmp(source, &kAny, sizeof kAny) != 0) Problem("source not in6addr_any");
            if (destination == nullptr || destination->sin6_family != AF_INET6) Problem("destination not IPv6");
            if (request == nullptr || request_size != 8) Problem("request not 8 bytes");
            if (reply_size < kDataAt + request_size + 8 + kIoStatusBlockSize) {
                Problem("reply buffer below the documented size");
            }
            const int hop_limit = options == nullptr ? 0 : options->Ttl;
            auto found = by_hop_limit.upper_bound(hop_limit);
            if (found == by_hop_limit.begin() || (hop_limit == 0) != (std::prev(found)->first == 0)) {
                Problem("no reply planned for hop limit " + std::to_string(hop_limit));
                return 0;
            }
            const FakeReply& planned = std::prev(found)->second;
            if (!planned.filled) return planned.replies;
            // An echo reply carries the request's data; an error quotes the
            // invoking packet. A buffer without room for it fails the call.
            const size_t body = planned.status == IP_SUCCESS ? request_size : kQuotedHeaders + request_size;
            if (reply_size < kDataAt + body + kIoStatusBlockSize) {
                SetLastError(IP_BUF_TOO_SMALL);
                return 0;
            }
            unsigned char* bytes = static_cast<unsigned char*>(reply);
            std::memset(bytes, 0, kDataAt + body);
            const std::optional<Ipv6Address> from = ParseIpv6(planned.from);
            if (from) std::memcpy(bytes + kAddressAt, from->bytes.data(), from->bytes.size());
            PutUlong(bytes, kStatusAt, planned.status);
            PutUlong(bytes, kRoundTripAt, planned.rtt_ms);
            std::memset(bytes + kDataAt, 0x5A, body);
            return planned.replies;
        };
        calls.parse = [](void* reply, DWORD reply_size) -> DWORD {
            if (reply == nullptr || reply_size == 0) {
                SetLastError(ERROR_GEN_FAILURE);
                return 0;
            }
            const ULONG status = GetUlong(static_cast<const unsigned char*>(reply), kStatusAt);
            if (status == IP_SUCCESS || status == IP_TTL_EXPIRED_TRANSIT) return 1;
            SetLastError(status);
            return 0;
        };
        calls.close = [this](HANDLE icmp) {
            std::lock_guard<std::mutex> lock(mutex);
            if (icmp != kHandle) problems.push_back("closed a handle never created");
            ++closes;
        };
        return calls;
    }
};

const Ipv6Address kTarget = *ParseIpv6("2001:db8::9");

TEST(Icmp6Win, EchoSampleByReply) {
    struct Case {
        const char* what;
        FakeReply reply;
        int32_t sample;
    } cases[] = {
        {"echo reply", {1, IP_SUCCESS, "2001:db8::9", 23}, 23},
        {"faster than a millisecond", {1, IP_SUCCESS, "2001:db8::9", 0}, 0},
        {"address unreachable", {1, IP_DEST_ADDR_UNREACHABLE, "2001:db8:1::1", 4}, -1},
        {"no route", {1, IP_DEST_NO_ROUTE, "2001:db8:1::1", 4}, -1},
        {"hop limit exceeded", {1, IP_HOP_LIMIT_EXCEEDED, "2001:db8:1::1", 4}, -1},
        {"timed out", {0, IP_REQ_TIMED_OUT, "", 0, false}, -1},
        // A success is believed only when the call and the parser both count it.
        {"a success the call did not count", {0, IP_SUCCESS, "2001:db8::9", 23}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeIcmp6 icmp;
        icmp.by_hop_limit[0] = c.reply;
        const Icmp6Calls calls = icmp.Calls();
        EXPECT_EQ(EchoIpv6(calls, kTarget, 800), c.sample);
        EXPECT_EQ(icmp.sends, 1);
        // One handle per probe, closed before it returns.
        EXPECT_EQ(icmp.creates, 1);
        EXPECT_EQ(icmp.closes, 1);
        EXPECT_TRUE(icmp.problems.empty()) << icmp.problems.front();
    }
}

TEST(Icmp6Win, NoHandleIsLostWithoutARequest) {
    FakeIcmp6 icmp;
    icmp.create_fails = true;
    const Icmp6Calls calls = icmp.Calls();
    EXPECT_EQ(EchoIpv6(calls, kTarget, 800), -1);
    EXPECT_EQ(icmp.sends, 0);
    EXPECT_EQ(icmp.closes, 0);
}

// Two routers, then the destination; a third target's route ends in a router's
// "unreachable", and a hop that says nothing is lost.
void PlanRoute(FakeIcmp6& icmp) {
    icmp.by_hop_limit[1] = {1, IP_HOP_LIMIT_EXCEEDED, "2001:db8:1::1", 1};
    icmp.by_hop_limit[2] = {1, IP_TTL_EXPIRED_TRANSIT, "2001:db8:2::1", 2};
    icmp.by_hop_limit[3] = {0, IP_REQ_TIMED_OUT, "", 0, false};
    icmp.by_hop_limit[4] = {1, IP_DEST_ADDR_UNREACHABLE, "2001:db8:4::1", 4};
    icmp.by_hop_limit[5] = {1, IP_SUCCESS, "2001:db8::9", 5};
}

TEST(Icmp6Win, HopsByHopLimit) {
    FakeIcmp6 icmp;
    PlanRoute(icmp);
    const Icmp6Calls calls = icmp.Calls();
    struct Case {
        int32_t ttl;
        HopAnswer answer;
        const char* from;
        int32_t rtt_ms;
    } cases[] = {
        {1, HopAnswer::kTimeExceeded, "2001:db8:1::1", 1},
        {2, HopAnswer::kTimeExceeded, "2001:db8:2::1", 2},
        {3, HopAnswer::kLost, "", -1},
        {4, HopAnswer::kUnreachable, "2001:db8:4::1", 4},
        {5, HopAnswer::kEchoReply, "2001:db8::9", 5},
    };
    {
        HopProber prober(calls);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.ttl);
            const RouteAnswer answer = prober.Send("2001:db8::9", c.ttl, 500);
            EXPECT_EQ(answer.answer, c.answer);
            EXPECT_EQ(answer.from, c.from);
            EXPECT_EQ(answer.rtt_ms, c.rtt_ms);
        }
        // One ICMPv6 handle for the prober's thread, kept across its probes.
        EXPECT_EQ(icmp.creates, 1);
        EXPECT_EQ(icmp.closes, 0);
    }
    EXPECT_EQ(icmp.closes, 1);
    EXPECT_TRUE(icmp.problems.empty()) << icmp.problems.front();
}

// A router's "unreachable" of every kind, which Icmp6ParseReplies does not
// count, is read from the reply record, whether the call counted it or not;
// a record the call never wrote is a loss.
TEST(Icmp6Win, UnreachableHopsAreReadFromTheRecord) {
    struct Case {
        const char* what;
        FakeReply reply;
        HopAnswer answer;
        const char* from;
    } cases[] = {
        {"no route", {1, IP_DEST_NO_ROUTE, "2001:db8:7::1", 7}, HopAnswer::kUnreachable, "2001:db8:7::1"},
        {"address unreachable", {1, IP_DEST_ADDR_UNREACHABLE, "2001:db8:7::1", 7}, HopAnswer::kUnreachable,
         "2001:db8:7::1"},
        {"prohibited", {1, IP_DEST_PROHIBITED, "2001:db8:7::1", 7}, HopAnswer::kUnreachable, "2001:db8:7::1"},
        {"port unreachable", {1, IP_DEST_PORT_UNREACHABLE, "2001:db8::9", 7}, HopAnswer::kUnreachable, "2001:db8::9"},
        {"beyond the source's scope", {1, IP_DEST_SCOPE_MISMATCH, "fe80::1", 7}, HopAnswer::kUnreachable, "fe80::1"},
        {"unreachable, the call counting none", {0, IP_DEST_NO_ROUTE, "2001:db8:7::1", 7}, HopAnswer::kUnreachable,
         "2001:db8:7::1"},
        {"nothing written", {0, IP_REQ_TIMED_OUT, "", 0, false}, HopAnswer::kLost, ""},
        {"timed out, written", {0, IP_REQ_TIMED_OUT, "", 0}, HopAnswer::kLost, ""},
        {"a success the call did not count", {0, IP_SUCCESS, "2001:db8::9", 7}, HopAnswer::kLost, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeIcmp6 icmp;
        icmp.by_hop_limit[1] = c.reply;
        const Icmp6Calls calls = icmp.Calls();
        HopProber prober(calls);
        const RouteAnswer answer = prober.Send("2001:db8::9", 3, 500);
        EXPECT_EQ(answer.answer, c.answer);
        EXPECT_EQ(answer.from, c.from);
        EXPECT_EQ(answer.rtt_ms, c.answer == HopAnswer::kLost ? -1 : 7);
        EXPECT_TRUE(icmp.problems.empty()) << icmp.problems.front();
    }
}

TEST(Icmp6Win, AProberWithoutAHandleTriesOnceAndLosesEveryIpv6Probe) {
    FakeIcmp6 icmp;
    icmp.create_fails = true;
    PlanRoute(icmp);
    const Icmp6Calls calls = icmp.Calls();
    HopProber prober(calls);
    for (int32_t ttl = 1; ttl <= 30; ++ttl) {
        SCOPED_TRACE(ttl);
        EXPECT_EQ(prober.Send("2001:db8::9", ttl, 500).answer, HopAnswer::kLost);
    }
    EXPECT_EQ(icmp.creates, 1);
    EXPECT_EQ(icmp.sends, 0);
}

// The route tracer's own hooks with the table for ICMPv6: an IPv6 literal
// traced hop by hop, the hops shown by their IPv6 text.
TEST(Icmp6Win, TraceOfAnIpv6Target) {
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    FakeIcmp6 icmp;
    PlanRoute(icmp);
    icmp.by_hop_limit[3] = {1, IP_HOP_LIMIT_EXCEEDED, "2001:db8:3::1", 3};
    icmp.by_hop_limit[4] = {1, IP_HOP_LIMIT_EXCEEDED, "2001:db8:4::1", 4};
    const Icmp6Calls calls = icmp.Calls();
    RouteTracerHooks hooks = SystemRouteTracerHooks(&calls);
    hooks.reverse_names = nullptr;  // no DNS in the bench
    RoutePacer pacer(std::chrono::milliseconds(1));
    hooks.pacer = &pacer;
    Target target;
    target.label = u"V6";
    target.host = "[2001:db8::9]:443";
    const std::vector<RouteTrace> traces = TraceRoutes({target}, 2, 500, nullptr, hooks, 5);
    WSACleanup();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].address, "2001:db8::9");
    EXPECT_EQ(traces[0].hops, 5);
    const RouteTable table = BuildRouteTable(traces[0]);
    ASSERT_EQ(table.hops.size(), 5u);
    for (int32_t hop = 1; hop <= 4; ++hop) {
        SCOPED_TRACE(hop);
        EXPECT_EQ(MainAddress(table.hops[static_cast<size_t>(hop - 1)]), "2001:db8:" + std::to_string(hop) + "::1");
        EXPECT_EQ(table.hops[static_cast<size_t>(hop - 1)].lost, 0);
    }
    EXPECT_EQ(MainAddress(table.hops[4]), "2001:db8::9");
    EXPECT_TRUE(table.reached);
    EXPECT_TRUE(icmp.problems.empty()) << icmp.problems.front();
    EXPECT_EQ(icmp.creates, icmp.closes);
}

// The system's own calls: where Icmp6CreateFile is missing (Wine 8), an IPv6
// echo is lost before any request, so it costs the round nothing.
TEST(Icmp6Win, WithoutIcmp6CreateFileTheEchoIsLostAtOnce) {
    const HANDLE probe = Icmp6CreateFile();
    const DWORD error = GetLastError();
    if (probe != INVALID_HANDLE_VALUE) {
        IcmpCloseHandle(probe);
        GTEST_SKIP() << "this system has ICMPv6 echo";
    }
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    Icmp6Calls counted = SystemIcmp6Calls();
    int sends = 0;
    counted.send = [&sends](HANDLE icmp, sockaddr_in6* source, sockaddr_in6* destination, void* request,
                            WORD request_size, IP_OPTION_INFORMATION* options, void* reply, DWORD reply_size,
                            DWORD timeout_ms) {
        ++sends;
        return SystemIcmp6Calls().send(icmp, source, destination, request, request_size, options, reply, reply_size,
                                       timeout_ms);
    };
    EXPECT_EQ(EchoIpv6(counted, *ParseIpv6("::1"), 5000), -1);
    EXPECT_EQ(sends, 0);
}

// An IPv4-mapped target goes out over IPv4: with no ICMPv6 at all here (Wine)
// and none that reaches an IPv4 host on Windows, an answer can only have come
// from the IPv4 probes.
TEST(Icmp6Win, AMappedTargetIsProbedOverIpv4) {
    test::WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    for (const char* host : {"::ffff:127.0.0.1", "[::ffff:127.0.0.1]", "::FFFF:7f00:1"}) {
        SCOPED_TRACE(host);
        EXPECT_GE(ProbeTargetHost(host, 2000), 0);
    }
    // A mapped address that reaches the echo probe as IPv6 (a name's address).
    EXPECT_GE(ProbeHost("::ffff:127.0.0.1", AddressFamily::kIpv6, 2000), 0);

    // The TCP probe connects to an IPv4-only listener.
    test::Socket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = test::Loopback(0);
    int size = sizeof address;
    ASSERT_EQ(bind(listener.handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(listener.handle, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ASSERT_EQ(listen(listener.handle, 4), 0);
    const std::string target = "[::ffff:127.0.0.1]:" + std::to_string(ntohs(address.sin_port));
    EXPECT_GE(ProbeTargetHost(target, 2000), 0);
    u_long non_blocking = 1;
    ASSERT_EQ(ioctlsocket(listener.handle, FIONBIO, &non_blocking), 0);
    const test::Socket accepted(accept(listener.handle, nullptr, nullptr));
    EXPECT_NE(accepted.handle, INVALID_SOCKET) << "the probe's connection is not in the listener's queue";
}

}  // namespace
}  // namespace morvane
