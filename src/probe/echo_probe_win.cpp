// The echo probe on Windows: getaddrinfo for the address, the ICMP helper
// interface for one echo request. Every failure becomes the sample -1.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "probe/echo_probe.h"

namespace morvane {
namespace {

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// Owns one ICMP handle; closed on every path.
struct IcmpHandle {
    HANDLE handle = IcmpCreateFile();
    IcmpHandle() = default;
    IcmpHandle(const IcmpHandle&) = delete;
    IcmpHandle& operator=(const IcmpHandle&) = delete;
    ~IcmpHandle() {
        if (handle != INVALID_HANDLE_VALUE) IcmpCloseHandle(handle);
    }
};

constexpr char kRequestData[8] = {'q', 'u', 'o', 'r', 'v', 'e', 'l', '\0'};
// One reply record (40 bytes on x64), the 8 echoed bytes, and 8 spare for an
// ICMP error message.
constexpr DWORD kReplySize = 56;
static_assert(sizeof(ICMP_ECHO_REPLY) + sizeof(kRequestData) + 8 <= kReplySize);

// The first IPv4 address the resolver gives, in network byte order.
bool ResolveIpv4(const std::string& host, IPAddr& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &raw) != 0 || raw == nullptr) return false;
    const std::unique_ptr<addrinfo, AddrInfoFree> list(raw);
    if (list->ai_addr == nullptr || list->ai_family != AF_INET) return false;
    address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    return true;
}

}  // namespace

int32_t ProbeHost(const std::string& host, int32_t timeout_ms) {
    IPAddr address = 0;
    if (!ResolveIpv4(host, address)) return -1;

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
    if (first->Status != IP_SUCCESS) return -1;
    return static_cast<int32_t>(first->RoundTripTime);
}

}  // namespace morvane
