// When the metrics server tries to listen again after a failure, and which
// failure the user is told of: the first one for an address and port, once;
// then quiet attempts at a long period, since the port may be freed by
// whatever holds it. A changed address or port starts afresh at once, and its
// "in use" is first retried quietly for a few seconds (see kListenInUseGrace).
#pragma once

#include <chrono>
#include <cstdint>

namespace morvane {

inline constexpr std::chrono::seconds kListenRetryPeriod{60};
// After a reload moves the listener, the connections of the old one may still
// hold the port (an exclusive bind is refused until they are gone, and they
// last at most the head's and the answer's deadlines): for this long after an
// endpoint is wanted, "in use" is retried every kListenQuickRetry untold.
inline constexpr std::chrono::seconds kListenInUseGrace{6};
inline constexpr std::chrono::milliseconds kListenQuickRetry{500};
// How long the listener is left alone after an accept failed for want of
// sockets or buffers: the connection stays queued, so the listener stays
// readable and retrying at once would only spin.
inline constexpr std::chrono::milliseconds kAcceptFailurePause{500};

enum class ListenError {
    kInUse,     // another program holds the port
    kNotLocal,  // the address is not one of this machine's
    kDenied,    // the port is reserved, or may not be used without rights
    kOther,     // see the error number
};

struct ListenFailure {
    uint32_t address = 0;  // host order
    uint16_t port = 0;
    ListenError error = ListenError::kOther;
    int code = 0;  // the system's error number
};

struct ListenEndpoint {
    uint32_t address = 0;  // host order
    uint16_t port = 0;     // 0: nothing to listen on
    bool operator==(const ListenEndpoint&) const = default;
};

struct ListenRetry {
    ListenEndpoint endpoint;  // the one the attempts are for
    bool told = false;        // its failure has been told
    std::chrono::steady_clock::time_point next_try{};      // no attempt before
    std::chrono::steady_clock::time_point wanted_since{};  // when `endpoint` became the one wanted
};

// Whether to try listening on `wanted` now. Another endpoint than the last
// one is tried at once, and its failure will be told.
bool ShouldTryListen(ListenRetry& retry, ListenEndpoint wanted, std::chrono::steady_clock::time_point now);

// An attempt failed with `error`: the next one is a `period` away. True when
// this failure is to be told (the first for the endpoint since it was wanted
// or served). "In use" within kListenInUseGrace of the endpoint being wanted
// is retried after kListenQuickRetry instead, untold.
bool ListenFailed(ListenRetry& retry, ListenError error, std::chrono::steady_clock::time_point now,
                  std::chrono::steady_clock::duration period);

// An attempt succeeded: a later failure of the same endpoint is news again.
void ListenSucceeded(ListenRetry& retry);

}  // namespace morvane
