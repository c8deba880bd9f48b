// The route tracer's decisions, apart from any network or thread: which probe
// goes next, to which hop, in which round, when, and for which targets its
// answer counts. Routers answer "time exceeded" at a limited rate (commonly one
// a second per sender after a short burst), so:
//   - targets whose paths share their first hops (the same router address at
//     every hop up to and including that one, as learned so far) share those
//     hops' probes: one probe per router per round, counted for each of them;
//   - a hop not yet learned is probed per target, paced as the router that the
//     targets with the same known path met there, when there is one;
//   - probes to one router address are spaced by a RoutePacer shared by every
//     trace in the process; a router that reported a destination unreachable
//     ends that target's path there and is paced the same way.
// The driver (route_tracer.h) runs it with worker threads and the real clock;
// the tests run it with a fake clock and a fake network.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "probe/route_trace.h"

namespace morvane {

using RouteClock = std::chrono::steady_clock;
using RouteTime = RouteClock::time_point;

inline constexpr std::chrono::milliseconds kRouterProbeSpacing{1000};

// The earliest time each router address may be probed again. One per process
// (ProcessRoutePacer) so that checks running side by side keep the pace together.
class RoutePacer {
public:
    explicit RoutePacer(std::chrono::milliseconds spacing = kRouterProbeSpacing) : spacing_(spacing) {}
    RoutePacer(const RoutePacer&) = delete;
    RoutePacer& operator=(const RoutePacer&) = delete;

    // Takes `address`'s turn at `now` when its last probe was at least the
    // spacing ago and returns true; else returns false and sets `next` to when
    // it may go.
    bool TryTake(const std::string& address, RouteTime now, RouteTime& next);
    // A probe that was not paced (its router was not known yet) reached
    // `address` by `now`: its turn counts from then.
    void Note(const std::string& address, RouteTime now);

private:
    std::chrono::milliseconds spacing_;
    std::mutex mutex_;
    std::map<std::string, RouteTime> last_;
};

RoutePacer& ProcessRoutePacer();

// One probe handed out: sent to `targets[target]`'s address with `ttl`; its
// answer counts for every target in `counts_for` (the target itself first).
struct RouteJob {
    size_t target = 0;
    int32_t ttl = 0;
    int32_t round = 0;
    std::vector<size_t> counts_for;
    std::string paced_as;  // the router address it was paced as; empty when none was known
};

// Rounds run in step for all targets of a call: a round starts `interval`
// after the previous one started (or when it ends, if later), and ends when
// every target's hops up to the end of its path in that round are answered
// or lost: where the destination answered, or a router reported it
// unreachable, else kMaxRouteHops. Not thread-safe: the driver holds its own
// lock around every call.
class RouteSchedule {
public:
    // `traces` carry label, host, address and tcp_target; a target whose
    // address is empty is not traced.
    RouteSchedule(std::vector<RouteTrace> traces, int32_t rounds, std::chrono::milliseconds interval, RouteTime start,
                  RoutePacer& pacer);

    // The next probe to send at `now`, or nothing; then `wake` says when to ask
    // again (never later than the earliest known reason to).
    std::optional<RouteJob> Next(RouteTime now, RouteTime& wake);
    void Record(const RouteJob& job, const RouteAnswer& answer, RouteTime now);
    // A job handed out but never sent (the trace was cancelled meanwhile).
    void Drop(const RouteJob& job);
    // No further probes; Finished() once those handed out are recorded.
    void Cancel() { cancelled_ = true; }
    bool Finished() const;
    int32_t InFlight() const { return in_flight_; }
    // The traces, probes in round and hop order; call once Finished().
    std::vector<RouteTrace> Take();

private:
    enum class Cover : uint8_t { kOpen, kOut, kDone };
    struct Target {
        RouteTrace trace;
        bool active = false;
        // Hops probed this round are 1 .. depth. A round starts with the depth
        // the last one ended at (kMaxRouteHops before any), goes on to
        // kMaxRouteHops when a router answers at the last hop (the path grew),
        // and is cut where the destination answers or a router reports it
        // unreachable.
        int32_t depth = kMaxRouteHops;
        std::string stop_router;  // the router that last reported the destination unreachable
        int32_t stop_ttl = 0;     // at which hop; 0 when none
        std::vector<std::string> path;  // [ttl-1]: router learned at that hop; empty when none yet
        std::vector<Cover> cover;       // [ttl-1]: this round's probe of that hop
        std::vector<bool> paced_out;    // [ttl-1]: this round's probe is out and was paced (a router is expected)
        int32_t known = 0;              // hops 1..known all have a learned router (CountKnownHops)
        int32_t LastTtl() const { return depth; }
    };

    void CountKnownHops();
    bool PathKnownTo(const Target& t, int32_t ttl) const;
    bool SamePath(const Target& a, const Target& b, int32_t ttl) const;
    std::string Predict(size_t t, int32_t ttl, bool& learning) const;
    bool RoundComplete() const;
    void StartRound(RouteTime now);

    std::vector<Target> targets_;
    RoutePacer& pacer_;
    int32_t rounds_ = 0;
    std::chrono::milliseconds interval_;
    int32_t round_ = 0;
    RouteTime round_start_;
    std::vector<bool> silent_;  // [ttl-1]: a probe of that hop went unanswered before any router was learned there
    size_t scan_from_ = 0;      // fairness across targets
    int32_t in_flight_ = 0;
    bool cancelled_ = false;
    bool done_ = false;
};

}  // namespace morvane
