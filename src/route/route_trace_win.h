// The route tracer's hooks on Windows: ICMP echo with a time to live from each
// worker's own handle, IPv4 name lookups bounded by the probe's time-out, and
// reverse names on the system's thread pool.
#pragma once

#include "route/route_tracer.h"

namespace morvane {

// Winsock must have been started by the caller.
RouteTracerHooks SystemRouteTracerHooks();

}  // namespace morvane
