// One ICMP echo to one host: the sample that the monitor cycle's probe hook
// returns in the program. Windows only (echo_probe_win.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace morvane {

// Resolves `host` to its first IPv4 address and sends one echo request.
// Returns the round-trip time in ms (0 or more), or -1 on any failure.
// Winsock must have been started by the caller.
int32_t ProbeHost(const std::string& host, int32_t timeout_ms);

}  // namespace morvane
