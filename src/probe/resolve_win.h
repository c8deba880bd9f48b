// Name resolution shared by the probes: the first IPv4 address the resolver
// gives, waited for at most the probe's timeout (probe/name_lookup.h). Windows only.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <string>

namespace morvane {

// False when the name has no IPv4 address, or none came within `timeout_ms`
// and no recent one is kept.
bool ResolveIpv4(const std::string& host, int32_t timeout_ms, in_addr& address);

// Queues `work` on the system's thread pool holding a Winsock start of its own
// until it has ended (probe/held_work.h), so that the program's last
// WSACleanup never unloads the providers under a lookup left running. False
// when it was not queued.
bool QueueWithWinsock(std::function<void()> work);

}  // namespace morvane
