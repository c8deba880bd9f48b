// IPv6 address text: reading and writing.
#include "config/ipv6_text.h"

#include "config/ipv4_text.h"

namespace morvane {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal digits only, at most 2^32 - 1.
std::optional<uint32_t> ParseZone(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<Ipv6Address> ParseIpv6(std::string_view text) {
    Ipv6Address address;
    const size_t percent = text.find('%');
    if (percent != std::string_view::npos) {
        const std::optional<uint32_t> zone = ParseZone(text.substr(percent + 1));
        if (!zone) return std::nullopt;
        address.scope_id = *zone;
        text = text.substr(0, percent);
    }

    // The groups before and after "::", as 16-bit values.
    std::array<uint16_t, 8> head{};
    std::array<uint16_t, 8> tail{};
    size_t head_count = 0;
    size_t tail_count = 0;
    bool compressed = false;
    size_t i = 0;
    if (text.substr(0, 2) == "::") {
        compressed = true;
        i = 2;
    } else if (!text.empty() && text.front() == ':') {
        return std::nullopt;
    }
    while (i < text.size()) {
        const size_t used = head_count + tail_count;
        // The last 32 bits may be written as dotted IPv4.
        const size_t end = text.find(':', i);
        const std::string_view part = text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
        if (end == std::string_view::npos && part.find('.') != std::string_view::npos) {
            const std::optional<uint32_t> v4 = ParseIpv4(part);
            if (!v4 || used + 2 > 8) return std::nullopt;
            auto& groups = compressed ? tail : head;
            size_t& count = compressed ? tail_count : head_count;
            groups[count++] = static_cast<uint16_t>(*v4 >> 16);
            groups[count++] = static_cast<uint16_t>(*v4 & 0xFFFFu);
            i = text.size();
            break;
        }
        if (part.empty() || part.size() > 4 || used >= 8) return std::nullopt;
        uint32_t value = 0;
        for (const char c : part) {
            const int digit = HexDigit(c);
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        if (compressed) {
            tail[tail_count++] = static_cast<uint16_t>(value);
        } else {
            head[head_count++] = static_cast<uint16_t>(value);
        }
        if (end == std::string_view::npos) {
            i = text.size();
        } else if (text.substr(end, 2) == "::") {
            if (compressed) return std::nullopt;  // a second "::"
            compressed = true;
            i = end + 2;
        } else {
            i = end + 1;
            if (i == text.size()) return std::nullopt;  // a trailing single colon
        }
    }
    const size_t groups = head_count + tail_count;
    // "::" stands for at least one zero group; without it all eight are written.
    if (compressed ? groups > 7 : groups != 8) return std::nullopt;

    std::array<uint16_t, 8> all{};
    for (size_t k = 0; k < head_count; ++k) all[k] = head[k];
    for (size_t k = 0; k < tail_count; ++k) all[8 - tail_count + k] = tail[k];
    for (size_t k = 0; k < 8; ++k) {
        address.bytes[2 * k] = static_cast<uint8_t>(all[k] >> 8);
        address.bytes[2 * k + 1] = static_cast<uint8_t>(all[k] & 0xFFu);
    }
    return address;
}

std::optional<uint32_t> MappedIpv4(const Ipv6Address& address) {
    // 80 zero bits, 16 one bits, then the IPv4 address.
    for (size_t k = 0; k < 10; ++k) {
        if (address.bytes[k] != 0) return std::nullopt;
    }
    if (address.bytes[10] != 0xFF || address.bytes[11] != 0xFF) return std::nullopt;
    return (uint32_t{address.bytes[12]} << 24) | (uint32_t{address.bytes[13]} << 16) |
           (uint32_t{address.bytes[14]} << 8) | uint32_t{address.bytes[15]};
}

std::string FormatIpv6(const Ipv6Address& address) {
    std::string zone;
    if (address.scope_id != 0) {
        zone += '%';
        zone += std::to_string(address.scope_id);
    }
    // Mixed notation for a mapped address, as RFC 5952 section 5 recommends:
    // the IPv4 host it stands for is then plain to see.
    if (const std::optional<uint32_t> v4 = MappedIpv4(address)) {
        std::string text = "::ffff:";
        text += FormatIpv4(*v4);
        text += zone;
        return text;
    }
    std::array<uint16_t, 8> groups{};
    for (size_t k = 0; k < 8; ++k) {
        groups[k] = static_cast<uint16_t>((address.bytes[2 * k] << 8) | address.bytes[2 * k + 1]);
    }
    // The longest run of zero groups, if two or more long.
    size_t best_start = 8;
    size_t best_length = 1;
    for (size_t k = 0; k < 8;) {
        if (groups[k] != 0) {
            ++k;
            continue;
        }
        size_t end = k;
        while (end < 8 && groups[end] == 0) ++end;
        if (end - k > best_length) {
            best_start = k;
            best_length = end - k;
        }
        k = end;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (size_t k = 0; k < 8; ++k) {
        if (k == best_start) {
            text += "::";
            k += best_length - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':') text += ':';
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (groups[k] >> shift) & 0xFu;
            if (digit == 0 && !started && shift != 0) continue;
            started = true;
            text += kHex[digit];
        }
    }
    return text + zone;
}

}  // namespace morvane
