// The listen retry schedule.
#include "metrics/listen_retry.h"

namespace morvane {

bool ShouldTryListen(ListenRetry& retry, ListenEndpoint wanted, std::chrono::steady_clock::time_point now) {
    if (!(wanted == retry.endpoint)) retry = ListenRetry{wanted, false, {}, now};
    return wanted.port != 0 && now >= retry.next_try;
}

bool ListenFailed(ListenRetry& retry, ListenError error, std::chrono::steady_clock::time_point now,
                  std::chrono::steady_clock::duration period) {
    if (error == ListenError::kInUse && !retry.told && now < retry.wanted_since + kListenInUseGrace) {
        retry.next_try = now + kListenQuickRetry;
        return false;
    }
    retry.next_try = now + period;
    const bool tell = !retry.told;
    retry.told = true;
    return tell;
}

void ListenSucceeded(ListenRetry& retry) {
    retry.told = false;
    retry.next_try = {};
}

}  // namespace morvane
