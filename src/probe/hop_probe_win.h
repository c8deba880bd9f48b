// The route tracer's calls on Windows: one echo request with a given time to
// live (IPv4) or hop limit (IPv6) and what came back, the address to trace to,
// and reverse names. The scheduling around them is portable
// (route/route_tracer.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/target_address.h"
#include "probe/route_trace.h"

namespace morvane {

struct IcmpHandle;
struct Icmp6Calls;
struct Icmp6Handle;

inline constexpr int32_t kReverseNameTimeoutMs = 1000;

// Sends hop probes from one thread through ICMP handles of its own: the IPv4
// one opened at once, the IPv6 one at the first IPv6 probe, and only once: when
// it cannot be had (Wine has no Icmp6CreateFile) every IPv6 probe of this
// prober is lost at once.
class HopProber {
public:
    // `icmp6` must outlive the prober.
    explicit HopProber(const Icmp6Calls& icmp6);
    HopProber(const HopProber&) = delete;
    HopProber& operator=(const HopProber&) = delete;
    ~HopProber();
    // An echo to `address` (dotted IPv4 or IPv6 text) with time to live `ttl`;
    // whoever answered as text of the same family.
    RouteAnswer Send(const std::string& address, int32_t ttl, int32_t timeout_ms);

private:
    const Icmp6Calls& icmp6_calls_;
    std::unique_ptr<IcmpHandle> icmp_;
    std::unique_ptr<Icmp6Handle> icmp6_;  // empty until the first IPv6 probe
};

// The address of `name` (a literal or a name) of `family`, as text; false when
// it does not resolve within `timeout_ms`. Winsock must have been started.
bool ResolveRouteAddress(const std::string& name, AddressFamily family, int32_t timeout_ms, std::string& address);

// The reverse names of `addresses` (IPv4 or IPv6 text), all looked up at once
// on the system's thread pool and waited for together at most
// kReverseNameTimeoutMs; a late one is abandoned (it frees itself when it ends).
std::map<std::string, std::string> LookUpReverseNames(const std::vector<std::string>& addresses);

}  // namespace morvane
