// Fills the route tracer's hooks with the Windows calls of probe/hop_probe_win.
#include "route/route_trace_win.h"

#include <memory>

#include "probe/hop_probe_win.h"
#include "probe/icmp6_win.h"

namespace morvane {

RouteTracerHooks SystemRouteTracerHooks(const Icmp6Calls* icmp6) {
    RouteTracerHooks hooks;
    hooks.resolve = ResolveRouteAddress;
    const Icmp6Calls& calls = icmp6 != nullptr ? *icmp6 : SystemIcmp6Calls();
    hooks.make_prober = [&calls] {
        // One ICMP handle of each family per worker thread, closed when its worker ends.
        auto prober = std::make_shared<HopProber>(calls);
        return RouteProber([prober](const std::string& address, int32_t ttl, int32_t timeout_ms) {
            return prober->Send(address, ttl, timeout_ms);
        });
    };
    hooks.reverse_names = LookUpReverseNames;
    return hooks;
}

}  // namespace morvane
