// What a target's host text asks for: an ICMP echo to a host, or a TCP connect
// to a host's port, and which address family the host's name is looked up in.
// The text is kept as written everywhere else (the panel, the log, the label's
// folder); only the probes look inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

enum class ProbeKind { kEcho, kTcp };

// Which address of the name the probe uses.
enum class AddressFamily {
    kAny,   // the first IPv4 address; the first IPv6 one when the name has no IPv4 address
    kIpv4,
    kIpv6,
};

struct TargetAddress {
    ProbeKind kind = ProbeKind::kEcho;
    std::string name;   // what the resolver is asked for: a name or an address literal
    uint16_t port = 0;  // 1..65535 for kTcp, 0 for kEcho
    AddressFamily family = AddressFamily::kAny;
};

// The forms, for a host already trimmed:
//   host            no colon: an echo target, exactly as before ports existed
//   name:port       one colon: a TCP target, port 1..65535 in decimal digits
//   [literal]       an echo target to the literal: an IPv6 address, or, without
//                   a colon inside, the name or IPv4 address it always meant
//   [literal]:port  a TCP target to the literal
//   2001:db8::1     two colons or more, unbracketed: an echo target to that
//                   IPv6 address (a port needs the brackets)
//   v6:name         an echo target to the name's IPv6 address, v4:name to its
//   v4:name         IPv4 address; the name holds no colon and no bracket
//   v6:name:port    the same as a TCP target
//   v4:name:port
// "v6:443" and "v4:443" (digits alone after the prefix) stay what they always
// were: port 443 of a host called "v6" or "v4". The prefixes are lower case;
// "V6:x" is an invalid port, as before. An IPv6 address may end in a decimal
// zone index, "fe80::1%12", as Windows numbers its interfaces; named zones are
// refused. IPv6 addresses are the textual forms of config/ipv6_text.h. An
// IPv4-mapped address ("::ffff:192.0.2.1", bracketed or not) is probed as the
// IPv4 address it carries (name "192.0.2.1", family kIpv4): Windows cannot
// reach an IPv4 host through the mapped form.
// Gives nothing for a host no probe can use: an empty host or name, a port that
// is not a number in range, brackets that are not closed right, colons that do
// not make an IPv6 address, a prefix before a literal ("v6:[::1]", "v6:::1") or
// "v6:" before a dotted IPv4 address.
std::optional<TargetAddress> ParseTargetAddress(std::string_view host);

}  // namespace morvane
