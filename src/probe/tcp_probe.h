// One TCP connect to one host's port: the sample of a `host:port` target. The
// handshake is the round trip; no data is sent and the connection is aborted
// at once. ProbeTcp is Windows only (tcp_probe_win.cpp); the mapping from what
// became of the connect to a sample is portable (tcp_probe.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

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

// Resolves `name` to its first IPv4 address (as the echo probe does) and
// connects to `port` without blocking, waiting at most `timeout_ms`.
// Winsock must have been started by the caller.
int32_t ProbeTcp(const std::string& name, uint16_t port, int32_t timeout_ms);

}  // namespace morvane
