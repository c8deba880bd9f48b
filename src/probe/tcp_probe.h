// One TCP connect to one host's port: the sample of a `host:port` target. The
// handshake is the round trip; no data is sent and the connection is aborted
// at once. ProbeTcp is Windows only (tcp_probe_win.cpp); the mapping from what
// became of the connect to a sample is portable (tcp_probe.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "config/target_address.h"

namespace morvane {

// What became of one connect attempt.
enum class ConnectOutcome {
    kAccepted,  // the handshake completed
    kRefused,   // the host answered with a reset: it is up and replied
    kTimedOut,  // no answer within the timeout
    kFailed,    // anything else: unreachable network, no socket, ...
};

// The sample for one attempt that took `elapsed` from the connect call: whole
// milliseconds, rounded down, for an answer (accepted or refused); -1 otherwise.
int32_t ConnectSample(ConnectOutcome outcome, std::chrono::steady_clock::duration elapsed);

// The initial retransmission settings of a probe's socket (Windows'
// TCP_INITIAL_RTO_PARAMETERS).
struct InitialRto {
    uint16_t rtt_ms = 0;
    uint8_t max_syn_retransmissions = 0;
    bool operator==(const InitialRto&) const = default;
};
inline constexpr uint16_t kRtoUnspecifiedRtt = 0xFFFF;      // the system's own estimate
inline constexpr uint8_t kRtoNoSynRetransmissions = 0xFE;   // the SYN is never sent again

// Windows answers a reset to its SYN by sending the SYN again, so a refusal is
// seen only after those retries. The probe asks for no SYN retransmission, and
// where that value is refused (older Windows), for one. `apply` sets one choice on
// the socket and says whether it was accepted; returns the accepted choice.
std::optional<InitialRto> ChooseInitialRto(const std::function<bool(const InitialRto&)>& apply);

// Resolves `name` to its first address of `family` (as the echo probe does,
// waiting at most `timeout_ms` for the lookup) and connects to `port` over IPv4
// or IPv6 as the address is, without blocking, waiting at most `timeout_ms`.
// Winsock must have been started by the caller.
int32_t ProbeTcp(const std::string& name, AddressFamily family, uint16_t port, int32_t timeout_ms);

}  // namespace morvane
