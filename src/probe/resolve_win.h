// Name resolution shared by the probes: the first address of the family the
// target asks for, waited for at most the probe's timeout
// (probe/name_lookup.h). Windows only.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "probe/name_lookup.h"

namespace morvane {

// Nothing when the name has no such address, or none came within `timeout_ms`
// and no recent one is kept. A literal is its own address, without a lookup.
std::optional<IpAddress> ResolveAddress(const std::string& host, AddressFamily family, int32_t timeout_ms);

// Socket addresses to and from the portable records; the port is 0.
sockaddr_in SocketAddress4(uint32_t host_order);
sockaddr_in6 SocketAddress6(const Ipv6Address& address);
Ipv6Address Ipv6Of(const sockaddr_in6& address);

// Queues `work` on the system's thread pool holding a Winsock start of its own
// until it has ended (probe/held_work.h), so that the program's last
// WSACleanup never unloads the providers under a lookup left running. False
// when it was not queued.
bool QueueWithWinsock(std::function<void()> work);

}  // namespace morvane
