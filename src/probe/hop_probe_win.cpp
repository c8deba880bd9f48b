// The route tracer's Windows calls: IcmpSendEcho with a time to live, or
// Icmp6SendEcho2 with a hop limit, the address lookup, and reverse names on the
// system's thread pool.
#include "probe/hop_probe_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "config/ipv4_text.h"
#include "config/ipv6_text.h"
#include "platform/utf.h"
#include "probe/icmp6_win.h"
#include "probe/icmp_status.h"
#include "probe/probe_handles_win.h"
#include "probe/resolve_win.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;

static_assert(sizeof(wchar_t) == sizeof(char16_t));

static_assert(kIpDestNetUnreachable == IP_DEST_NET_UNREACHABLE && kIpDestHostUnreachable == IP_DEST_HOST_UNREACHABLE &&
              kIpDestProtUnreachable == IP_DEST_PROT_UNREACHABLE && kIpTtlExpiredTransit == IP_TTL_EXPIRED_TRANSIT);

constexpr char kRequestData[8] = {'r', 'o', 'u', 't', 'e', '.', '.', '\0'};
// The reply record, the echoed bytes, room for an ICMP error's quoted header,
// and spare: a short buffer makes the call fail rather than cut the reply.
constexpr DWORD kReplySize = 256;
static_assert(sizeof(ICMP_ECHO_REPLY) + sizeof(kRequestData) + 8 <= kReplySize);

}  // namespace

HopProber::HopProber(const Icmp6Calls& icmp6) : icmp6_calls_(icmp6), icmp_(std::make_unique<IcmpHandle>()) {}

HopProber::~HopProber() = default;

RouteAnswer HopProber::Send(const std::string& address, int32_t ttl, int32_t timeout_ms) {
    RouteAnswer answer;
    if (const std::optional<Ipv6Address> v6 = ParseIpv6(address)) {
        if (!icmp6_) icmp6_ = std::make_unique<Icmp6Handle>(icmp6_calls_);
        const std::optional<Icmp6Reply> reply = SendEcho6(*icmp6_, *v6, std::clamp(ttl, 1, 255), timeout_ms);
        if (!reply) return answer;  // timed out, failed, or no handle to be had
        answer.answer = AnswerOfStatus(reply->status);
        if (answer.answer == HopAnswer::kLost) return answer;
        answer.from = FormatIpv6(reply->from);
        constexpr uint32_t kLongest = std::numeric_limits<int32_t>::max();
        answer.rtt_ms = static_cast<int32_t>(std::min(reply->round_trip_ms, kLongest));
        return answer;
    }
    in_addr to{};
    if (icmp_->handle == INVALID_HANDLE_VALUE || inet_pton(AF_INET, address.c_str(), &to) != 1) return answer;
    IP_OPTION_INFORMATION options{};
    options.Ttl = static_cast<UCHAR>(std::clamp(ttl, 1, 255));
    char request[sizeof kRequestData];
    std::memcpy(request, kRequestData, sizeof request);
    alignas(ICMP_ECHO_REPLY) unsigned char reply[kReplySize] = {};
    const DWORD replies = IcmpSendEcho(icmp_->handle, to.s_addr, request, static_cast<WORD>(sizeof request), &options,
                                       reply, kReplySize, static_cast<DWORD>(std::max(timeout_ms, 0)));
    if (replies == 0) return answer;  // timed out, or failed before anything came back
    const auto* first = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply);
    answer.answer = AnswerOfStatus(first->Status);
    if (answer.answer == HopAnswer::kLost) return answer;
    answer.from = FormatIpv4(ntohl(first->Address));
    answer.rtt_ms = static_cast<int32_t>(first->RoundTripTime);
    return answer;
}

namespace {

// One reverse lookup. The work item holds a reference until it has ended, so
// an abandoned lookup frees itself when it finally ends.
struct ReverseName {
    sockaddr_storage address{};
    int address_size = 0;
    wchar_t name[NI_MAXHOST] = {};
    int error = -1;
    EventHandle ended;
};

void RunReverseName(ReverseName& lookup) {
    lookup.error = GetNameInfoW(reinterpret_cast<const sockaddr*>(&lookup.address), lookup.address_size,
                                lookup.name, NI_MAXHOST, nullptr, 0, NI_NAMEREQD);
    SetEvent(lookup.ended.handle);
}

// The socket address that `text` names; false for text of neither family.
bool SocketAddressOf(const std::string& text, sockaddr_storage& address, int& size) {
    if (const std::optional<uint32_t> v4 = ParseIpv4(text)) {
        const sockaddr_in in = SocketAddress4(*v4);
        std::memcpy(&address, &in, sizeof in);
        size = sizeof in;
        return true;
    }
    if (const std::optional<Ipv6Address> v6 = ParseIpv6(text)) {
        const sockaddr_in6 in6 = SocketAddress6(*v6);
        std::memcpy(&address, &in6, sizeof in6);
        size = sizeof in6;
        return true;
    }
    return false;
}

}  // namespace

bool ResolveRouteAddress(const std::string& name, AddressFamily family, int32_t timeout_ms, std::string& address) {
    const std::optional<IpAddress> resolved = ResolveAddress(name, family, timeout_ms);
    if (!resolved) return false;
    address = FormatIpAddress(*resolved);
    return true;
}

std::map<std::string, std::string> LookUpReverseNames(const std::vector<std::string>& addresses) {
    std::vector<std::pair<std::string, std::shared_ptr<ReverseName>>> started;
    for (const std::string& text : addresses) {
        auto lookup = std::make_shared<ReverseName>();
        if (lookup->ended.handle == nullptr) continue;
        if (!SocketAddressOf(text, lookup->address, lookup->address_size)) continue;
        // With a Winsock start of its own: the caller waits a second at most,
        // then may reach the exit's WSACleanup while this lookup runs on.
        if (!QueueWithWinsock([lookup] { RunReverseName(*lookup); })) continue;
        started.emplace_back(text, std::move(lookup));
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kReverseNameTimeoutMs);
    std::map<std::string, std::string> names;
    for (const auto& [text, lookup] : started) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const DWORD wait_ms = static_cast<DWORD>(std::max<int64_t>(left, 0));
        if (WaitForSingleObject(lookup->ended.handle, wait_ms) != WAIT_OBJECT_0) continue;
        if (lookup->error != 0 || lookup->name[0] == L'\0') continue;
        names[text] = Utf16ToUtf8(reinterpret_cast<const char16_t*>(lookup->name));
    }
    return names;
}

}  // namespace morvane
