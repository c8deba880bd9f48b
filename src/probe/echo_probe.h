// One ICMP echo to one host: the sample that the monitor cycle's probe hook
// returns in the program. Windows only (echo_probe_win.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "config/target_address.h"

namespace morvane {

// Resolves `host` to its first address of `family` and sends one echo request,
// over IPv4 or IPv6 as the address is. Returns the round-trip time in ms (0 or
// more), or -1 on any failure. Winsock must have been started by the caller.
int32_t ProbeHost(const std::string& host, AddressFamily family, int32_t timeout_ms);

}  // namespace morvane
