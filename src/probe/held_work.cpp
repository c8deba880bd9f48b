// Work items holding a start of the networking stack (see held_work.h).
#include "probe/held_work.h"

#include <memory>
#include <utility>

namespace morvane {
namespace {

// One start of the stack, given back once: when the work ends, or when the
// item is destroyed unrun.
struct StackStart {
    std::function<void()> stop;  // empty once given back
    StackStart() = default;
    StackStart(const StackStart&) = delete;
    StackStart& operator=(const StackStart&) = delete;
    ~StackStart() { GiveBack(); }
    void GiveBack() {
        if (!stop) return;
        const std::function<void()> once = std::move(stop);
        stop = nullptr;
        once();
    }
};

struct HeldWork {
    StackStart start;  // first, so that it outlives `work` on every path
    std::function<void()> work;
};

}  // namespace

bool QueueHoldingStack(const HeldWorkHooks& hooks, std::function<void()> work) {
    if (!hooks.start_stack()) return false;
    auto held = std::make_shared<HeldWork>();
    held->start.stop = hooks.stop_stack;
    held->work = std::move(work);
    return hooks.queue([held] {
        held->work();
        // What the work captured may still use the stack as it goes (freeing
        // a lookup's result list, say), so it goes before the start.
        held->work = nullptr;
        held->start.GiveBack();
    });
}

}  // namespace morvane
