#include "probe/name_lookup.h"

#include <algorithm>

#include "config/ipv4_text.h"
#include "platform/utf.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;

void Record(HostLookups& host, const LookupResult& result, Clock::time_point now) {
    switch (result.end) {
        case LookupEnd::kAddress:
            host.address = result.address;
            host.address_at = now;
            break;
        case LookupEnd::kNoSuchName:
            host.address.reset();
            break;
        case LookupEnd::kFailed:
            break;  // the server said nothing about the name: the kept address ages out
    }
}

bool AddressKept(const HostLookups& host, Clock::time_point now) {
    return host.address && now - host.address_at <= kKeepAddressFor;
}

// Collects the lookup in flight for `host` if it has ended; false while it runs.
bool CollectIfEnded(HostLookups& host, const LookupHooks& hooks, Clock::time_point now) {
    const std::optional<LookupResult> result = hooks.wait(host.in_flight, 0);
    if (!result) return false;
    Record(host, *result, now);
    hooks.release(host.in_flight);
    host.in_flight = 0;
    return true;
}

// Picks up the lookups that ended since the last call, so that their answers
// count and they are freed, and forgets hosts with nothing left to keep.
void Sweep(LookupBook& book, const LookupHooks& hooks, Clock::time_point now) {
    for (auto it = book.hosts.begin(); it != book.hosts.end();) {
        HostLookups& host = it->second;
        if (host.in_flight != 0 && host.waiters == 0) CollectIfEnded(host, hooks, now);
        const bool idle = host.in_flight == 0 && host.waiters == 0;
        if (idle && !AddressKept(host, now)) {
            it = book.hosts.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<IpAddress> AddressOf(const LookupResult& result) {
    if (result.end != LookupEnd::kAddress) return std::nullopt;
    return result.address;
}

}  // namespace

std::string FormatIpAddress(const IpAddress& address) {
    return address.ipv6 ? FormatIpv6(address.v6) : FormatIpv4(address.ipv4);
}

std::optional<IpAddress> LiteralAddress(std::string_view name, AddressFamily family) {
    if (family != AddressFamily::kIpv6) {
        if (const std::optional<uint32_t> v4 = ParseIpv4(name)) return IpAddress{false, *v4, {}};
    }
    if (family != AddressFamily::kIpv4) {
        if (const std::optional<Ipv6Address> v6 = ParseIpv6(name)) return IpAddress{true, 0, *v6};
    }
    return std::nullopt;
}

std::optional<std::u16string> ResolverName(std::string_view host) {
    if (host.empty() || host.find('\0') != std::string_view::npos) return std::nullopt;
    std::u16string name = Utf8ToUtf16(host);
    // Ill-formed UTF-8 comes back changed (each broken part becomes U+FFFD).
    if (Utf16ToUtf8(name) != host) return std::nullopt;
    return name;
}

std::optional<IpAddress> LookUp(LookupBook& book, const LookupHooks& hooks, const std::string& host,
                                AddressFamily family, int32_t timeout_ms) {
    if (std::optional<IpAddress> literal = LiteralAddress(host, family)) return literal;
    const std::pair<std::string, AddressFamily> key(host, family);
    LookupId id = 0;
    Clock::time_point started;
    {
        std::lock_guard<std::mutex> lock(book.mutex);
        started = hooks.now();
        Sweep(book, hooks, started);
        HostLookups& entry = book.hosts[key];
        if (entry.in_flight == 0) {
            entry.in_flight = hooks.start(host, family);
            if (entry.in_flight != 0 && CollectIfEnded(entry, hooks, started) && !AddressKept(entry, started)) {
                return std::nullopt;  // answered at once, without an address
            }
        }
        if (AddressKept(entry, started)) return entry.address;
        if (entry.in_flight == 0) return std::nullopt;
        id = entry.in_flight;
        ++entry.waiters;
    }

    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(hooks.now() - started).count();
    const auto left = std::clamp<int64_t>(timeout_ms - waited, 0, timeout_ms < 0 ? 0 : timeout_ms);
    const std::optional<LookupResult> result = hooks.wait(id, static_cast<int32_t>(left));

    std::lock_guard<std::mutex> lock(book.mutex);
    HostLookups& entry = book.hosts[key];
    --entry.waiters;
    if (entry.in_flight == id && result) {
        Record(entry, *result, hooks.now());
        // The last waiter frees it; the others are still inside wait().
        if (entry.waiters == 0) {
            hooks.release(id);
            entry.in_flight = 0;
        }
    }
    // Still running: it stays in flight for a later call to collect.
    if (!result) return std::nullopt;
    return AddressOf(*result);
}

}  // namespace morvane
