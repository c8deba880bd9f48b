// Name resolution shared by the probes: the first IPv4 address the resolver
// gives. Windows only.
#pragma once

#include <winsock2.h>

#include <string>

namespace morvane {

// False when the name does not resolve to an IPv4 address.
bool ResolveIpv4(const std::string& host, in_addr& address);

}  // namespace morvane
