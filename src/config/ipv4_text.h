// Dotted IPv4 addresses as config.ini writes them. Strict on purpose: a value
// that names a network address must mean exactly one thing, so forms that some
// parsers read as octal or as fewer parts ("010.1.1.1", "127.1") are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// "a.b.c.d": four decimal parts 0..255, no sign, no blank, no leading zero in a
// part of two digits or more. The address in host order (127.0.0.1 = 0x7F000001).
std::optional<uint32_t> ParseIpv4(std::string_view text);

std::string FormatIpv4(uint32_t address);

// 127.0.0.0/8.
inline bool IsLoopbackIpv4(uint32_t address) { return (address >> 24) == 127; }

}  // namespace morvane
