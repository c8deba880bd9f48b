// IPv6 address text: what config.ini may hold inside a target's host, and the
// text the route pages show for an address that answered.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

struct Ipv6Address {
    std::array<uint8_t, 16> bytes{};  // network order
    uint32_t scope_id = 0;            // the zone (an interface index); 0: none
    bool operator==(const Ipv6Address&) const = default;
};

// The textual forms: eight groups of one to four hex digits, one "::" standing
// for one or more zero groups, the last two groups optionally as dotted IPv4
// ("::ffff:192.0.2.1"), and optionally "%N", a decimal zone index as Windows
// numbers interfaces (link-local addresses need one). Nothing else: no
// brackets, no blanks, no named zone.
std::optional<Ipv6Address> ParseIpv6(std::string_view text);

// The IPv4 address (host order) inside an IPv4-mapped address, ::ffff:a.b.c.d
// (RFC 4291 section 2.5.5.2), whatever its zone; nothing for any other address.
std::optional<uint32_t> MappedIpv4(const Ipv6Address& address);

// The recommended text (RFC 5952): lower case, no leading zeros, the longest
// run of two or more zero groups (the first of equal ones) as "::", an
// IPv4-mapped address in mixed notation ("::ffff:192.0.2.1", section 5), and
// "%N" when there is a zone.
std::string FormatIpv6(const Ipv6Address& address);

}  // namespace morvane
