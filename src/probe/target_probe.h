// The probe of one target, by what its host text asks for (config/
// target_address.h): an ICMP echo, or a TCP connect for `host:port`. This is
// the monitor's probe hook in the program. Windows only (target_probe_win.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace morvane {

// Returns the sample in ms (0 or more), or -1 when lost or when the host text
// names no usable target. Winsock must have been started by the caller.
int32_t ProbeTargetHost(const std::string& host, int32_t timeout_ms);

}  // namespace morvane
