// Background work that keeps the networking stack started while it runs. A name
// lookup left running on the system's thread pool can outlive the caller that
// gave up on it, and the program's own stop at exit; the stack counts its starts
// and unloads its providers for every thread at the last stop. So each such
// work item takes a start of its own when it is queued and gives it back when
// it ends. Portable: the start, the stop and the queue come through the hooks
// (resolve_win.cpp fills them with WSAStartup, WSACleanup and the thread pool).
#pragma once

#include <functional>

namespace morvane {

struct HeldWorkHooks {
    std::function<bool()> start_stack;  // false when the stack did not start
    std::function<void()> stop_stack;   // gives back one start that succeeded
    // Queues `run` to be called once on another thread; false, with `run`
    // destroyed unrun, when it could not be queued.
    std::function<bool(std::function<void()> run)> queue;
};

// Queues `work` holding a start of the stack from before it is queued (so the
// caller may return and stop the stack at once) until `work` has returned and
// everything it captured is destroyed. False when the stack did not start or the
// work was not queued; `work` never runs then and no start is left held.
bool QueueHoldingStack(const HeldWorkHooks& hooks, std::function<void()> work);

}  // namespace morvane
