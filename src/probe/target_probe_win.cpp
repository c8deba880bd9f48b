/*
 * Parses the host text anew on each call, keeping nothing between probes, and passes on the chosen
 * probe's result unchanged, with -1 for text that does not parse.
 */
#include "probe/target_probe.h"

#include <optional>

#include "config/target_address.h"
#include "probe/echo_probe.h"
#include "probe/tcp_probe.h"

namespace morvane {

int32_t ProbeTargetHost(const std::string& host, int32_t timeout_ms) {
    const std::optional<TargetAddress> address = ParseTargetAddress(host);
    if (!address) return -1;
    if (address->kind == ProbeKind::kTcp) return ProbeTcp(address->name, address->family, address->port, timeout_ms);
    return ProbeHost(address->name, address->family, timeout_ms);
}

}  // namespace morvane
