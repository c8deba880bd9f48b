// The route tracer's hooks on Windows: ICMP echo with a time to live (or an
// ICMPv6 echo with a hop limit) from each worker's own handles, name lookups
// bounded by the probe's time-out, and reverse names on the system's thread pool.
#pragma once

#include "route/route_tracer.h"

namespace morvane {

struct Icmp6Calls;

// Winsock must have been started by the caller. `icmp6` (the IP helper's own
// calls when null; a test's table otherwise) must outlive every trace.
RouteTracerHooks SystemRouteTracerHooks(const Icmp6Calls* icmp6 = nullptr);

}  // namespace morvane
