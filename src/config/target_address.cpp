#include "config/target_address.h"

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

std::optional<TargetAddress> WithPort(std::string_view name, std::string_view port_text) {
    const std::optional<uint16_t> port = ParsePort(port_text);
    if (name.empty() || !port) return std::nullopt;
    return TargetAddress{ProbeKind::kTcp, std::string(name), *port};
}

}  // namespace

std::optional<TargetAddress> ParseTargetAddress(std::string_view host) {
    if (host.empty()) return std::nullopt;
    if (host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view literal = host.substr(1, close - 1);
        const std::string_view rest = host.substr(close + 1);
        if (literal.empty() || literal.find('[') != std::string_view::npos) return std::nullopt;
        if (rest.empty()) return TargetAddress{ProbeKind::kEcho, std::string(literal), 0};
        if (rest.front() != ':') return std::nullopt;
        return WithPort(literal, rest.substr(1));
    }
    const size_t colon = host.find(':');
    if (colon == std::string_view::npos || host.find(':', colon + 1) != std::string_view::npos) {
        return TargetAddress{ProbeKind::kEcho, std::string(host), 0};
    }
    return WithPort(host.substr(0, colon), host.substr(colon + 1));
}

}  // namespace morvane
