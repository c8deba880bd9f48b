// The route tracer on Windows: echo requests with a growing time to live, hop
// by hop, round after round, for several targets at once, filling a RouteTrace
// each. It runs on threads of its own and shares no lock with the monitor cycle.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "config/settings.h"
#include "probe/route_trace.h"

namespace morvane {

inline constexpr int32_t kRouteRoundIntervalMs = 1000;
inline constexpr int32_t kReverseNameTimeoutMs = 1000;

// Traces every target together: per round one echo per hop, ttl 1 up to the
// destination (or kMaxRouteHops when it never answers), at most `rounds` rounds
// started `round_interval_ms` apart (later when a round's probes take longer).
// At most kMaxProbesInFlight probes are out in the whole process, whatever the
// number of calls. A TCP target (host:port) is traced to its host. `cancel`
// (may be null) ends the trace after the probes in flight, within `timeout_ms`.
// Winsock must have been started by the caller.
std::vector<RouteTrace> TraceRoutes(const std::vector<Target>& targets, int32_t rounds, int32_t timeout_ms,
                                    const std::atomic<bool>* cancel,
                                    int32_t round_interval_ms = kRouteRoundIntervalMs);

RouteTrace TraceRoute(const Target& target, int32_t rounds, int32_t timeout_ms, const std::atomic<bool>* cancel);

// For tests: the most probes this process has had in flight at once.
int32_t RouteProbesPeakInFlight();

}  // namespace morvane
