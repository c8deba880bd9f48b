// Route traces written by hand, a hop per line, for the hop table's tests and
// the route page's browser fixture: what the tracer would have recorded on a
// path with a given fault.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "probe/route_trace.h"

namespace morvane::test {

// One hop over the rounds. answers[r] is round r's answer: 'x' time exceeded,
// 'e' echo reply, 'u' unreachable, '.' lost. The answer comes from from[0], or
// from from[pick[r] - '0'] when pick is given (a load-balanced hop). Its time
// is base_ms + 3 * (r % 3): 0, 3, 6, 0, ... ms above the base.
struct HopPlan {
    std::string answers;
    std::vector<std::string> from;
    int32_t base_ms = 10;
    std::string pick;
};

inline int32_t PlannedRtt(const HopPlan& hop, int32_t round) { return hop.base_ms + 3 * (round % 3); }

// A trace of `hops`, probed up to max(hops.size(), probed).
inline RouteTrace MakeTrace(std::string label, std::string address, const std::vector<HopPlan>& hops,
                            int32_t probed = 0) {
    RouteTrace trace;
    trace.label = std::move(label);
    trace.host = address;
    trace.address = std::move(address);
    trace.hops = std::max(static_cast<int32_t>(hops.size()), probed);
    for (size_t h = 0; h < hops.size(); ++h) {
        const HopPlan& plan = hops[h];
        trace.rounds = std::max(trace.rounds, static_cast<int32_t>(plan.answers.size()));
        for (size_t r = 0; r < plan.answers.size(); ++r) {
            HopProbe probe;
            probe.ttl = static_cast<int32_t>(h + 1);
            probe.round = static_cast<int32_t>(r);
            const char a = plan.answers[r];
            probe.answer = a == 'x' ? HopAnswer::kTimeExceeded
                         : a == 'e' ? HopAnswer::kEchoReply
                         : a == 'u' ? HopAnswer::kUnreachable
                                    : HopAnswer::kLost;
            if (probe.answer != HopAnswer::kLost) {
                probe.from = plan.from.at(plan.pick.empty() ? 0 : static_cast<size_t>(plan.pick.at(r) - '0'));
                probe.rtt_ms = PlannedRtt(plan, probe.round);
            }
            trace.probes.push_back(probe);
        }
    }
    return trace;
}

}  // namespace morvane::test
