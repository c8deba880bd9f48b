// What a target's host text asks for: an ICMP echo to a host, or a TCP connect
// to a host's port. The text is kept as written everywhere else (the panel, the
// log); only the probe looks inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

enum class ProbeKind { kEcho, kTcp };

struct TargetAddress {
    ProbeKind kind = ProbeKind::kEcho;
    std::string name;   // what the resolver is asked for
    uint16_t port = 0;  // 1..65535 for kTcp, 0 for kEcho
};

// The forms, for a host already trimmed:
//   host           no colon: an echo target, exactly as before ports existed
//   name:port      one colon: a TCP target, port 1..65535 in decimal digits
//   [literal]:port a TCP target to a bracketed literal (room for IPv6)
//   [literal]      an echo target to the literal
//   a:b:c          two colons or more, unbracketed: an echo target as written
//                  (a bare IPv6 literal; it keeps the meaning it always had)
// Gives nothing for a host no probe can use: an empty host or name, a port that
// is not a number in range, or brackets that are not closed right.
std::optional<TargetAddress> ParseTargetAddress(std::string_view host);

}  // namespace morvane
