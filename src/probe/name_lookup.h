// Host name lookups for the probes, bounded in time, in the address family the
// target's host text asks for (config/target_address.h). A probe waits for a lookup
// at most its own timeout; a lookup that takes longer runs on in the background
// and is collected by a later call, and a host has at most one lookup in flight,
// so a DNS server that never answers neither stalls the monitor cycle nor piles
// up lookups. The last address a lookup gave is reused for a while when newer
// lookups are slow. Portable: the lookups themselves come through LookupHooks
// (resolve_win.cpp starts them on the system's thread pool).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/ipv6_text.h"
#include "config/target_address.h"

namespace morvane {

// An address a lookup gave, of either family.
struct IpAddress {
    bool ipv6 = false;
    uint32_t ipv4 = 0;  // host order (127.0.0.1 = 0x7F000001), when !ipv6
    Ipv6Address v6;     // when ipv6
    bool operator==(const IpAddress&) const = default;
};

// Dotted IPv4 or IPv6 text, as the route pages show it.
std::string FormatIpAddress(const IpAddress& address);

// The address a literal names, when `name` is one of `family` (an IPv4
// literal for kAny and kIpv4, an IPv6 one for kAny and kIpv6): it needs no
// lookup, and its zone index is taken as written.
std::optional<IpAddress> LiteralAddress(std::string_view name, AddressFamily family);

// The UTF-16 name handed to the resolver for a host's bytes from config.ini:
// nothing when they are not well-formed UTF-8, empty or hold a NUL, since a
// replaced or cut name would be a lookup of some other name.
std::optional<std::u16string> ResolverName(std::string_view host);

using LookupId = uint64_t;  // 0: no lookup

enum class LookupEnd {
    kAddress,     // the name has an address of the family asked for
    kNoSuchName,  // the DNS answered that the name has no such address
    kFailed,      // no answer: the server timed out, is unreachable, ...
};

struct LookupResult {
    LookupEnd end = LookupEnd::kFailed;
    IpAddress address;  // for kAddress
};

// What LookUp needs from the platform. The program fills it with the thread
// pool's lookups; tests fill it with a fake clock and scripted answers.
struct LookupHooks {
    // Starts a lookup of `host`'s `family` address in the background; 0 when
    // none could start.
    std::function<LookupId(const std::string& host, AddressFamily family)> start;
    // Waits up to `wait_ms` (0: only looks) for the lookup to end; its result
    // once it has ended. May be called again for an ended lookup until released.
    std::function<std::optional<LookupResult>(LookupId id, int32_t wait_ms)> wait;
    // Frees an ended lookup; called once for each lookup that ended.
    std::function<void(LookupId id)> release;
    std::function<std::chrono::steady_clock::time_point()> now;
};

// How long an address stays in use after the lookup that last gave it, while
// the lookups since then have not answered. "No such name" drops it at once.
inline constexpr std::chrono::minutes kKeepAddressFor{10};

// What is known of one host's lookups.
struct HostLookups {
    std::optional<IpAddress> address;                 // the last address a lookup gave
    std::chrono::steady_clock::time_point address_at;  // when it gave it
    LookupId in_flight = 0;
    int waiters = 0;  // calls waiting on in_flight right now
};

// The lookups of every host, each family apart (a name's IPv6 address is no
// answer to a probe that wants its IPv4 one); one per process, shared by the
// probe threads.
struct LookupBook {
    std::mutex mutex;
    std::map<std::pair<std::string, AddressFamily>, HostLookups> hosts;
};

// The address of `family` to probe for `host`, or nothing when no lookup gave
// one within `timeout_ms` and no recent address is kept.
// With a kept address the call does not wait: it starts a fresh lookup (unless
// one is in flight) whose answer a later call picks up.
std::optional<IpAddress> LookUp(LookupBook& book, const LookupHooks& hooks, const std::string& host,
                                AddressFamily family, int32_t timeout_ms);

}  // namespace morvane
