/*
 * Holds the socket-free part of the TCP probe: one function turns a timed outcome into a sample,
 * the other tries settings through a callback.
 */
#include "probe/tcp_probe.h"

#include <limits>

namespace morvane {

int32_t ConnectSample(ConnectOutcome outcome, std::chrono::steady_clock::duration elapsed) {
    if (outcome != ConnectOutcome::kAccepted && outcome != ConnectOutcome::kRefused) return -1;
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    if (ms < 0) return 0;
    // Capped before the cast, since a wrapped value could come out negative and read as a loss.
    if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(ms);
}

std::optional<InitialRto> ChooseInitialRto(const std::function<bool(const InitialRto&)>& apply) {
    constexpr InitialRto kChoices[] = {
        {kRtoUnspecifiedRtt, kRtoNoSynRetransmissions},
        {kRtoUnspecifiedRtt, 1},
    };
    for (const InitialRto& choice : kChoices) {
        if (apply(choice)) return choice;
    }
    return std::nullopt;
}

}  // namespace morvane
