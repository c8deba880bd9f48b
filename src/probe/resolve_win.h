// Name resolution shared by the probes: the first IPv4 address the resolver
// gives, waited for at most the probe's timeout (probe/name_lookup.h). Windows only.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

namespace morvane {

// False when the name has no IPv4 address, or none came within `timeout_ms`
// and no recent one is kept.
bool ResolveIpv4(const std::string& host, int32_t timeout_ms, in_addr& address);

}  // namespace morvane
