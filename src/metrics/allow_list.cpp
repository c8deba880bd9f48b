// Parsing and matching metrics_allow.
#include "metrics/allow_list.h"

#include <optional>

#include "config/ipv4_text.h"

namespace morvane {
namespace {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::optional<AllowRule> ParseRule(std::string_view entry) {
    const size_t slash = entry.find('/');
    const std::optional<uint32_t> address = ParseIpv4(entry.substr(0, slash));
    if (!address) return std::nullopt;
    uint32_t bits = 32;
    if (slash != std::string_view::npos) {
        const std::string_view digits = entry.substr(slash + 1);
        // No leading zero, as in the address itself: "/00" must not read as "/0",
        // which would open the port to everyone.
        if (digits.empty() || digits.size() > 2 || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
        bits = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            bits = bits * 10 + static_cast<uint32_t>(c - '0');
        }
        if (bits > 32) return std::nullopt;
    }
    // A shift by 32 is undefined, so /0 is its own case.
    const uint32_t mask = bits == 0 ? 0u : ~uint32_t{0} << (32 - bits);
    return AllowRule{*address & mask, mask};
}

}  // namespace

AllowList ParseAllowList(std::string_view text) {
    AllowList list;
    // Anything written, even only commas, restricts: a broken list must not
    // read as no list.
    list.restricted = !TrimBlanks(text).empty();
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view entry = TrimBlanks(text.substr(0, comma));
        if (const std::optional<AllowRule> rule = ParseRule(entry)) list.rules.push_back(*rule);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return list;
}

bool IsPeerAllowed(const AllowList& list, uint32_t peer) {
    if (IsLoopbackIpv4(peer) || !list.restricted) return true;
    for (const AllowRule& rule : list.rules) {
        if ((peer & rule.mask) == rule.network) return true;
    }
    return false;
}

}  // namespace morvane
