// ICMPv6 echo requests through the IP helper, behind a seam: the program fills
// Icmp6Calls with Icmp6CreateFile, the synchronous Icmp6SendEcho2 (no event, no
// APC), Icmp6ParseReplies and IcmpCloseHandle; a test fills it with a table of
// replies. Wine 8 has no Icmp6CreateFile (ERROR_CALL_NOT_IMPLEMENTED), so there
// every IPv6 echo is lost at once. Only *_win.cpp files include this header.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdint>
#include <cstddef>
#include <functional>
#include <optional>

#include "config/ipv6_text.h"

namespace morvane {

struct Icmp6Calls {
    std::function<HANDLE()> create;  // INVALID_HANDLE_VALUE on failure
    // One echo request, waiting for its reply; the number of replies stored in
    // `reply`, 0 when none came or the call failed.
    std::function<DWORD(HANDLE icmp, sockaddr_in6* source, sockaddr_in6* destination, void* request,
                        WORD request_size, IP_OPTION_INFORMATION* options, void* reply, DWORD reply_size,
                        DWORD timeout_ms)>
        send;
    // The number of reply records in `reply`, which it leaves at the buffer's start.
    std::function<DWORD(void* reply, DWORD reply_size)> parse;
    std::function<void(HANDLE icmp)> close;
};

// The IP helper's own calls.
const Icmp6Calls& SystemIcmp6Calls();

// IPV6_ADDRESS_EX and ICMPV6_ECHO_REPLY as Windows lays them out. ipexport.h
// declares the address inside #pragma pack(1): 26 bytes, sin6_addr at offset
// 6. mingw-w64's copy has no packing (28 bytes, sin6_addr at 8), so the program
// declares both itself and checks every offset against the documented one.
#pragma pack(push, 1)
struct Ipv6AddressEx {
    USHORT sin6_port;      // network order
    ULONG sin6_flowinfo;   // network order
    USHORT sin6_addr[8];   // network order
    ULONG sin6_scope_id;   // network order
};
#pragma pack(pop)
static_assert(sizeof(Ipv6AddressEx) == 26 && offsetof(Ipv6AddressEx, sin6_port) == 0 &&
              offsetof(Ipv6AddressEx, sin6_flowinfo) == 2 && offsetof(Ipv6AddressEx, sin6_addr) == 6 &&
              offsetof(Ipv6AddressEx, sin6_scope_id) == 22);

// The reply record itself is declared without packing: Status on its 4-byte
// boundary after the 26-byte address, the reply data right after the record.
struct Icmp6EchoReply {
    Ipv6AddressEx Address;       // who answered: the destination, or a router for an error
    ULONG Status;                // an IP_STATUS value (probe/icmp_status.h)
    unsigned int RoundTripTime;  // ms
};
static_assert(sizeof(Icmp6EchoReply) == 36 && offsetof(Icmp6EchoReply, Address) == 0 &&
              offsetof(Icmp6EchoReply, Status) == 28 && offsetof(Icmp6EchoReply, RoundTripTime) == 32);

inline constexpr WORD kIcmp6RequestSize = 8;
// The documented minimum is one reply record, the echoed request, 8 bytes for
// an ICMP error message and an IO_STATUS_BLOCK (two pointers' worth on x64;
// checked in icmp6_win.cpp). A router's error quotes as much of the invoking
// packet as fits in the minimum IPv6 MTU (RFC 4443 sections 2.4 and 3.3), and a
// short buffer makes the call fail rather than cut the reply: room for a whole
// 1280-byte error keeps every answer, whatever a router quotes.
inline constexpr DWORD kIcmp6LargestError = 1280;
inline constexpr DWORD kIcmp6ReplySize =
    static_cast<DWORD>(sizeof(Icmp6EchoReply) + kIcmp6LargestError + 2 * sizeof(void*));
static_assert(kIcmp6ReplySize >= sizeof(Icmp6EchoReply) + kIcmp6RequestSize + 8 + 2 * sizeof(void*) + 40 + 8,
              "the documented minimum and the quoted IPv6 and ICMPv6 headers of the request");

// An ICMPv6 handle for one thread's requests, closed through the same calls.
struct Icmp6Handle {
    explicit Icmp6Handle(const Icmp6Calls& icmp6) : calls(icmp6), handle(calls.create()) {}
    Icmp6Handle(const Icmp6Handle&) = delete;
    Icmp6Handle& operator=(const Icmp6Handle&) = delete;
    ~Icmp6Handle() {
        if (handle != INVALID_HANDLE_VALUE) calls.close(handle);
    }
    bool open() const { return handle != INVALID_HANDLE_VALUE; }
    const Icmp6Calls& calls;
    HANDLE handle;
};

// What came back for one request.
struct Icmp6Reply {
    uint32_t status = 0;        // IP_STATUS
    Ipv6Address from;           // who answered
    uint32_t round_trip_ms = 0;
};

// One echo request from any source address to `to` through an open handle,
// with hop limit `hop_limit` (0: the system's own); nothing when no reply record
// came back within `timeout_ms` (timed out, or the call failed). A router's
// answer that Icmp6ParseReplies does not count ("unreachable") is still read
// from the record; a success only when both calls counted it.
std::optional<Icmp6Reply> SendEcho6(const Icmp6Handle& icmp, const Ipv6Address& to, int32_t hop_limit,
                                    int32_t timeout_ms);

// The echo probe of an IPv6 address: a handle of its own, one request, the
// sample in ms or -1 (also at once when no handle can be had).
int32_t EchoIpv6(const Icmp6Calls& calls, const Ipv6Address& to, int32_t timeout_ms);

}  // namespace morvane
