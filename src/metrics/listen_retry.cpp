// The listen retry schedule.
#include "metrics/listen_retry.h"

namespace morvane {

bool ShouldTryListen(ListenRetry& retry, ListenEndpoint wanted, std::chrono::steady_clock::time_point now) {
    if (!(wanted == retry.endpoint)) retry = ListenRetry{wanted, false, {}};
    return wanted.port != 0 && now >= retry.next_try;
}

bool ListenFailed(ListenRetry& retry, std::chrono::steady_clock::time_point now,
                  std::chrono::steady_clock::duration period) {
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
