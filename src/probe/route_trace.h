// A route check's raw material: one echo probe per hop per round, sent with a
// growing time to live, and what came back. The tracer (route/route_tracer.h)
// fills a RouteTrace; the route page turns it into a hop table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace morvane {

inline constexpr int32_t kMaxRouteHops = 30;
inline constexpr int32_t kRouteRounds = 10;      // tray's route check: one round per second
inline constexpr int32_t kShortRouteRounds = 3;  // the check that follows a "down"
inline constexpr int32_t kMaxProbesInFlight = 16;

enum class HopAnswer {
    kLost,         // nothing came back within the time-out
    kTimeExceeded, // a router on the way answered: time to live ran out there
    kEchoReply,    // the destination itself answered
    kUnreachable,  // a router said the destination cannot be reached
};

// What came back for one probe.
struct RouteAnswer {
    HopAnswer answer = HopAnswer::kLost;
    std::string from;  // whoever answered; empty when lost
    int32_t rtt_ms = -1;
};

// One probe: the time to live it was sent with, in which round, and its answer.
struct HopProbe {
    int32_t ttl = 0;    // 1 .. kMaxRouteHops
    int32_t round = 0;  // 0 .. rounds-1
    HopAnswer answer = HopAnswer::kLost;
    std::string from;   // address of whoever answered (dotted IPv4 or IPv6 text); empty when lost
    int32_t rtt_ms = -1;
};

// Everything a trace of one target found.
struct RouteTrace {
    std::string label;        // the target's label, UTF-8
    std::string host;         // as configured (":port" for a TCP target)
    std::string address;      // the address traced to; empty when the name did not resolve
    bool tcp_target = false;  // the monitor probes it by TCP connect, not by echo
    bool target_down = false; // the monitor found it down when the check began
    int32_t rounds = 0;
    int32_t hops = 0;         // time to live of the last hop probed (the destination's, when reached)
    std::vector<HopProbe> probes;
    std::map<std::string, std::string> names;  // address -> reverse name, for those that resolved in time
};

}  // namespace morvane
