#include "config/target_address.h"

#include "config/ipv4_text.h"
#include "config/ipv6_text.h"

namespace morvane {
namespace {

// Decimal digits only (no sign, no blanks), 1..65535.
std::optional<uint16_t> ParsePort(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<uint16_t>(value);
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// An IPv6 literal's name and family: an IPv4-mapped address is the IPv4
// address it carries. Windows opens IPv6 sockets with IPV6_V6ONLY set, and
// ICMPv6 echo never reaches an IPv4 host, so the mapped form itself is always
// lost; the host text stays as written everywhere it is shown.
void NameLiteral(const Ipv6Address& address, std::string_view literal, std::string& name, AddressFamily& family) {
    if (const std::optional<uint32_t> v4 = MappedIpv4(address)) {
        name = FormatIpv4(*v4);
        family = AddressFamily::kIpv4;
        return;
    }
    name = std::string(literal);
    family = AddressFamily::kIpv6;
}

std::optional<TargetAddress> WithPort(std::string_view name, std::string_view port_text, AddressFamily family) {
    const std::optional<uint16_t> port = ParsePort(port_text);
    if (name.empty() || !port) return std::nullopt;
    return TargetAddress{ProbeKind::kTcp, std::string(name), *port, family};
}

// "[literal]" or "[literal]:port".
std::optional<TargetAddress> Bracketed(std::string_view host) {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view literal = host.substr(1, close - 1);
    const std::string_view rest = host.substr(close + 1);
    if (literal.empty() || literal.find('[') != std::string_view::npos) return std::nullopt;
    AddressFamily family = AddressFamily::kAny;
    std::string name(literal);
    if (literal.find(':') != std::string_view::npos) {
        const std::optional<Ipv6Address> v6 = ParseIpv6(literal);
        if (!v6) return std::nullopt;
        NameLiteral(*v6, literal, name, family);
    }
    if (rest.empty()) return TargetAddress{ProbeKind::kEcho, name, 0, family};
    if (rest.front() != ':') return std::nullopt;
    return WithPort(name, rest.substr(1), family);
}

// "v6:name", "v6:name:port" and the same with "v4:".
std::optional<TargetAddress> Prefixed(std::string_view rest, AddressFamily family) {
    const size_t colon = rest.find(':');
    const std::string_view name = rest.substr(0, colon);
    if (name.empty() || name.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    if (family == AddressFamily::kIpv6 && ParseIpv4(name)) return std::nullopt;
    if (colon == std::string_view::npos) return TargetAddress{ProbeKind::kEcho, std::string(name), 0, family};
    return WithPort(name, rest.substr(colon + 1), family);
}

}  // namespace

std::optional<TargetAddress> ParseTargetAddress(std::string_view host) {
    if (host.empty()) return std::nullopt;
    if (host.front() == '[') return Bracketed(host);
    const size_t colon = host.find(':');
    if (colon == std::string_view::npos) {
        return TargetAddress{ProbeKind::kEcho, std::string(host), 0, AddressFamily::kAny};
    }
    const std::string_view prefix = host.substr(0, colon);
    const std::string_view rest = host.substr(colon + 1);
    if ((prefix == "v6" || prefix == "v4") && !AllDigits(rest)) {
        return Prefixed(rest, prefix == "v6" ? AddressFamily::kIpv6 : AddressFamily::kIpv4);
    }
    if (rest.find(':') == std::string_view::npos) return WithPort(prefix, rest, AddressFamily::kAny);
    const std::optional<Ipv6Address> v6 = ParseIpv6(host);
    if (!v6) return std::nullopt;
    TargetAddress address;
    NameLiteral(*v6, host, address.name, address.family);
    return address;
}

}  // namespace morvane
