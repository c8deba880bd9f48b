// What the status of an ICMP helper reply means to the probes, for IPv4 and
// IPv6 alike. The numbers are Windows' IP_STATUS values (ipexport.h; the
// _win files check them against the header), kept here so that the mapping is
// tested without Windows.
#pragma once

#include <cstdint>

#include "probe/route_trace.h"

namespace morvane {

inline constexpr uint32_t kIpSuccess = 0;
inline constexpr uint32_t kIpDestNetUnreachable = 11002;   // IPv6: no route
inline constexpr uint32_t kIpDestHostUnreachable = 11003;  // IPv6: address unreachable
inline constexpr uint32_t kIpDestProtUnreachable = 11004;  // IPv6: administratively prohibited
inline constexpr uint32_t kIpDestPortUnreachable = 11005;
inline constexpr uint32_t kIpReqTimedOut = 11010;
inline constexpr uint32_t kIpTtlExpiredTransit = 11013;    // IPv6: hop limit exceeded
inline constexpr uint32_t kIpDestUnreachable = 11040;
inline constexpr uint32_t kIpTimeExceeded = 11041;
inline constexpr uint32_t kIpDestScopeMismatch = 11045;    // IPv6: beyond the source address's scope
inline constexpr uint32_t kIpGeneralFailure = 11050;

// A reply's meaning on a route: the destination's echo, a router's "time
// exceeded" or "unreachable", or nothing usable (lost).
HopAnswer AnswerOfStatus(uint32_t status);

// The echo probe's sample from a reply: its round-trip time for the
// destination's echo, -1 for anything else.
int32_t EchoSample(uint32_t status, uint32_t round_trip_ms);

}  // namespace morvane
