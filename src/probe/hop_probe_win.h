// The route tracer's calls on Windows: one echo request with a given time to
// live and what came back, the address to trace to, and reverse names. The
// scheduling around them is portable (route/route_tracer.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "probe/route_trace.h"

namespace morvane {

struct IcmpHandle;

inline constexpr int32_t kReverseNameTimeoutMs = 1000;

// Sends hop probes from one thread through an ICMP handle of its own.
class HopProber {
public:
    HopProber();
    HopProber(const HopProber&) = delete;
    HopProber& operator=(const HopProber&) = delete;
    ~HopProber();
    // An echo to `address` (dotted IPv4) with time to live `ttl`.
    RouteAnswer Send(const std::string& address, int32_t ttl, int32_t timeout_ms);

private:
    std::unique_ptr<IcmpHandle> icmp_;
};

// The IPv4 address of `name` (a literal or a name), dotted; false when it does
// not resolve within `timeout_ms`. Winsock must have been started.
bool ResolveRouteAddress(const std::string& name, int32_t timeout_ms, std::string& address);

// The reverse names of `addresses`, all looked up at once on the system's
// thread pool and waited for together at most kReverseNameTimeoutMs; a late
// one is abandoned (it frees itself when it ends).
std::map<std::string, std::string> LookUpReverseNames(const std::vector<std::string>& addresses);

}  // namespace morvane
