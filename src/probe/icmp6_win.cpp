// ICMPv6 echo requests through the IP helper (see icmp6_win.h).
#include "probe/icmp6_win.h"

#include <winternl.h>
#include <icmpapi.h>

#include <algorithm>
#include <cstring>

#include "probe/icmp_status.h"
#include "probe/resolve_win.h"

namespace morvane {
namespace {

static_assert(2 * sizeof(void*) == sizeof(IO_STATUS_BLOCK));
static_assert(kIpSuccess == IP_SUCCESS && kIpDestNetUnreachable == IP_DEST_NO_ROUTE &&
              kIpDestHostUnreachable == IP_DEST_ADDR_UNREACHABLE && kIpDestProtUnreachable == IP_DEST_PROHIBITED &&
              kIpDestPortUnreachable == IP_DEST_PORT_UNREACHABLE && kIpReqTimedOut == IP_REQ_TIMED_OUT &&
              kIpTtlExpiredTransit == IP_HOP_LIMIT_EXCEEDED && kIpDestUnreachable == IP_DEST_UNREACHABLE &&
              kIpTimeExceeded == IP_TIME_EXCEEDED && kIpDestScopeMismatch == IP_DEST_SCOPE_MISMATCH &&
              kIpGeneralFailure == IP_GENERAL_FAILURE);

// On x64 Icmp6SendEcho2 reads its options as IP_OPTION_INFORMATION32 (its
// documentation): Ttl, Tos, Flags and OptionsSize sit at bytes 0 to 3 in both
// forms, and with OptionsSize 0 the pointer after them, 4 bytes there and 8
// here, is never read.
static_assert(offsetof(IP_OPTION_INFORMATION, Ttl) == 0 && offsetof(IP_OPTION_INFORMATION, OptionsSize) == 3);

constexpr char kRequestData[kIcmp6RequestSize] = {'q', 'u', 'o', 'r', 'v', 'e', 'l', '\0'};

Icmp6Calls MakeSystemCalls() {
    Icmp6Calls calls;
    calls.create = [] { return Icmp6CreateFile(); };
    calls.send = [](HANDLE icmp, sockaddr_in6* source, sockaddr_in6* destination, void* request, WORD request_size,
                    IP_OPTION_INFORMATION* options, void* reply, DWORD reply_size, DWORD timeout_ms) {
        // Synchronous: no event and no APC, so the call returns with the reply.
        return Icmp6SendEcho2(icmp, nullptr, nullptr, nullptr, source, destination, request, request_size, options,
                              reply, reply_size, timeout_ms);
    };
    calls.parse = [](void* reply, DWORD reply_size) { return Icmp6ParseReplies(reply, reply_size); };
    calls.close = [](HANDLE icmp) { IcmpCloseHandle(icmp); };
    return calls;
}

}  // namespace

const Icmp6Calls& SystemIcmp6Calls() {
    static const Icmp6Calls calls = MakeSystemCalls();
    return calls;
}

std::optional<Icmp6Reply> SendEcho6(const Icmp6Handle& icmp, const Ipv6Address& to, int32_t hop_limit,
                                    int32_t timeout_ms) {
    if (!icmp.open()) return std::nullopt;
    sockaddr_in6 source{};  // in6addr_any: the system picks the source address
    source.sin6_family = AF_INET6;
    sockaddr_in6 destination = SocketAddress6(to);
    IP_OPTION_INFORMATION options{};
    options.Ttl = static_cast<UCHAR>(std::clamp(hop_limit, 1, 255));
    char request[kIcmp6RequestSize];
    std::memcpy(request, kRequestData, sizeof request);
    alignas(Icmp6EchoReply) unsigned char reply[kIcmp6ReplySize] = {};
    const DWORD replies = icmp.calls.send(icmp.handle, &source, &destination, request, kIcmp6RequestSize,
                                          hop_limit > 0 ? &options : nullptr, reply, kIcmp6ReplySize,
                                          static_cast<DWORD>(std::max(timeout_ms, 0)));
    const DWORD parsed = icmp.calls.parse(reply, kIcmp6ReplySize);
    Icmp6EchoReply record;
    std::memcpy(&record, reply, sizeof record);
    // Icmp6ParseReplies counts only an echo reply or an exceeded hop limit (its
    // documentation); a router's "unreachable" stays in the record with the
    // parser's 0, and whether the call itself counts it is not documented. So
    // an error status is taken from the record either way, and a success only
    // when both counted it: a record never written is zeros, which read as one.
    const bool counted = replies != 0 && parsed != 0;
    if (!counted && AnswerOfStatus(record.Status) == HopAnswer::kEchoReply) return std::nullopt;
    Icmp6Reply result;
    result.status = record.Status;
    result.round_trip_ms = record.RoundTripTime;
    // The address only, without its zone: the route page names routers by
    // address, and the zone's documented byte order (network order, unlike
    // sockaddr_in6's) is not one to rely on without a machine to check it.
    static_assert(sizeof result.from.bytes == sizeof record.Address.sin6_addr);
    constexpr size_t kAddressAt = offsetof(Icmp6EchoReply, Address) + offsetof(Ipv6AddressEx, sin6_addr);
    std::memcpy(result.from.bytes.data(), reply + kAddressAt, result.from.bytes.size());
    return result;
}

int32_t EchoIpv6(const Icmp6Calls& calls, const Ipv6Address& to, int32_t timeout_ms) {
    std::optional<Icmp6Reply> reply;
    {
        const Icmp6Handle icmp(calls);
        reply = SendEcho6(icmp, to, 0, timeout_ms);
    }  // the handle is closed at once, whatever the outcome
    return reply ? EchoSample(reply->status, reply->round_trip_ms) : -1;
}

}  // namespace morvane
