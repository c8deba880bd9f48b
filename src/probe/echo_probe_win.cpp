// The echo probe on Windows: the resolver for the address, the ICMP helper
// interface for one echo request (icmp6_win.h for IPv6). Every failure becomes
// the sample -1.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "config/ipv6_text.h"
#include "probe/echo_probe.h"
#include "probe/icmp6_win.h"
#include "probe/icmp_status.h"
#include "probe/probe_handles_win.h"
#include "probe/resolve_win.h"

namespace morvane {
namespace {

constexpr char kRequestData[8] = {'q', 'u', 'o', 'r', 'v', 'e', 'l', '\0'};
// One reply record (40 bytes on x64), the 8 echoed bytes, and 8 spare for an
// ICMP error message.
constexpr DWORD kReplySize = 56;
static_assert(sizeof(ICMP_ECHO_REPLY) + sizeof(kRequestData) + 8 <= kReplySize);

}  // namespace

int32_t ProbeHost(const std::string& host, AddressFamily family, int32_t timeout_ms) {
    const std::optional<IpAddress> resolved = ResolveAddress(host, family, timeout_ms);
    if (!resolved) return -1;
    // An IPv4-mapped address (a name's AAAA record may hold one) is echoed as
    // the IPv4 address it carries: ICMPv6 echo never reaches an IPv4 host.
    const std::optional<uint32_t> mapped = resolved->ipv6 ? MappedIpv4(resolved->v6) : std::nullopt;
    if (resolved->ipv6 && !mapped) return EchoIpv6(SystemIcmp6Calls(), resolved->v6, timeout_ms);
    const IPAddr address = htonl(mapped ? *mapped : resolved->ipv4);

    DWORD replies = 0;
    alignas(ICMP_ECHO_REPLY) unsigned char reply[kReplySize] = {};
    {
        IcmpHandle icmp;
        if (icmp.handle == INVALID_HANDLE_VALUE) return -1;
        char request[sizeof kRequestData];
        std::memcpy(request, kRequestData, sizeof request);
        replies = IcmpSendEcho(icmp.handle, address, request, static_cast<WORD>(sizeof request), nullptr, reply,
                               kReplySize, static_cast<DWORD>(std::max(timeout_ms, 0)));
    }  // the handle is closed at once, whatever the outcome
    if (replies == 0) return -1;
    const auto* first = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply);
    return EchoSample(first->Status, first->RoundTripTime);
}

}  // namespace morvane
