// Runs route traces: names looked up, then the schedule (route_schedule.h)
// played out by worker threads that send the probes, then reverse names. The
// network comes in as hooks: the ICMP calls on Windows, a fake in the tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "config/target_address.h"
#include "probe/route_trace.h"
#include "route/route_schedule.h"

namespace morvane {

inline constexpr int32_t kRouteRoundIntervalMs = 1000;

// One probe: an echo request to `address` with time to live `ttl`, answered
// within `timeout_ms` or lost. Called from one worker thread only.
using RouteProber = std::function<RouteAnswer(const std::string& address, int32_t ttl, int32_t timeout_ms)>;

struct RouteTracerHooks {
    // A host name or literal (no port) to the address of `family` to trace, as
    // text (dotted IPv4 or IPv6); false when it does not resolve within `timeout_ms`.
    std::function<bool(const std::string& name, AddressFamily family, int32_t timeout_ms, std::string& address)>
        resolve;
    // A prober for one worker thread (it may own a handle for that thread's use).
    std::function<RouteProber()> make_prober;
    // Reverse names of the addresses that answered, within a bound of its own; may be empty.
    std::function<std::map<std::string, std::string>(const std::vector<std::string>& addresses)> reverse_names;
    // Starts a thread; tests fail it on purpose. Empty: std::thread.
    std::function<std::thread(std::function<void()>)> start_thread;
    RoutePacer* pacer = nullptr;  // empty: the process's
};

// Traces every target together: per round one probe per hop (shared between
// targets whose learned paths agree), ttl 1 up to where the path ends in that
// round (the destination, or a router that reports it unreachable;
// kMaxRouteHops when neither answers), `rounds` rounds started
// `round_interval_ms` apart (later when a round takes longer). At most
// kMaxProbesInFlight probes are out in the whole process, whatever the number
// of calls. A TCP target (host:port) is traced to its host. `cancel` (may be
// null) ends the trace after the probes in flight. When fewer worker threads
// than wanted can be started, the trace goes on with those (none: nothing traced).
std::vector<RouteTrace> TraceRoutes(const std::vector<Target>& targets, int32_t rounds, int32_t timeout_ms,
                                    const std::atomic<bool>* cancel, const RouteTracerHooks& hooks,
                                    int32_t round_interval_ms = kRouteRoundIntervalMs);

// For tests: the most probes this process has had in flight at once.
int32_t RouteProbesPeakInFlight();

}  // namespace morvane
