// Host name lookups for the probes, bounded in time. A probe waits for a lookup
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

namespace morvane {

// The UTF-16 name handed to the resolver for a host's bytes from config.ini:
// nothing when they are not well-formed UTF-8, empty or hold a NUL, since a
// replaced or cut name would be a lookup of some other name.
std::optional<std::u16string> ResolverName(std::string_view host);

using LookupId = uint64_t;  // 0: no lookup

enum class LookupEnd {
    kAddress,     // the name has an IPv4 address
    kNoSuchName,  // the DNS answered that the name has no (IPv4) address
    kFailed,      // no answer: the server timed out, is unreachable, ...
};

struct LookupResult {
    LookupEnd end = LookupEnd::kFailed;
    uint32_t address = 0;  // IPv4 in network byte order, for kAddress
};

// What LookUp needs from the platform. The program fills it with the thread
// pool's lookups; tests fill it with a fake clock and scripted answers.
struct LookupHooks {
    // Starts a lookup of `host` in the background; 0 when none could start.
    std::function<LookupId(const std::string& host)> start;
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
    std::optional<uint32_t> address;                  // the last address a lookup gave
    std::chrono::steady_clock::time_point address_at;  // when it gave it
    LookupId in_flight = 0;
    int waiters = 0;  // calls waiting on in_flight right now
};

// The lookups of every host; one per process, shared by the probe threads.
struct LookupBook {
    std::mutex mutex;
    std::map<std::string, HostLookups> hosts;
};

// The IPv4 address (network byte order) to probe for `host`, or nothing when
// no lookup gave one within `timeout_ms` and no recent address is kept.
// With a kept address the call does not wait: it starts a fresh lookup (unless
// one is in flight) whose answer a later call picks up.
std::optional<uint32_t> LookUp(LookupBook& book, const LookupHooks& hooks, const std::string& host,
                               int32_t timeout_ms);

}  // namespace morvane
