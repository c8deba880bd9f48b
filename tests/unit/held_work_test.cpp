// Work items holding a start of the networking stack: each queued item keeps
// one from before the caller returns until it has ended, and every start is
// given back exactly once, whatever fails.
#include "probe/held_work.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace morvane {
namespace {

// A stack that counts its starts, and a queue that runs nothing until told.
struct FakeStack {
    bool start_fails = false;
    bool queue_fails = false;
    int held = 0;   // starts not yet given back
    int stops = 0;  // including a stop with nothing held (a fault)
    std::vector<std::function<void()>> queued;

    HeldWorkHooks Hooks() {
        HeldWorkHooks hooks;
        hooks.start_stack = [this] {
            if (start_fails) return false;
            ++held;
            return true;
        };
        hooks.stop_stack = [this] {
            ++stops;
            --held;
        };
        hooks.queue = [this](std::function<void()> run) {
            if (queue_fails) return false;
            queued.push_back(std::move(run));
            return true;
        };
        return hooks;
    }
    // Runs item `i` as the thread pool does: once, then destroys it.
    void Run(size_t i) {
        std::function<void()> run = std::move(queued.at(i));
        queued.at(i) = nullptr;
        run();
    }
};

// Records the stack's count when the work's captures are destroyed.
struct Capture {
    const FakeStack* stack;
    int* held_at_end;
    ~Capture() { *held_at_end = stack->held; }
};

TEST(QueueHoldingStack, WhatIsHeldWhenSomethingFails) {
    struct Case {
        const char* name;
        bool start_fails;
        bool queue_fails;
        bool queued;
    } cases[] = {
        {"both work", false, false, true},
        {"the stack does not start", true, false, false},
        {"the work cannot be queued", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStack stack;
        stack.start_fails = c.start_fails;
        stack.queue_fails = c.queue_fails;
        int runs = 0;
        EXPECT_EQ(QueueHoldingStack(stack.Hooks(), [&runs] { ++runs; }), c.queued);
        EXPECT_EQ(stack.held, c.queued ? 1 : 0);
        EXPECT_EQ(stack.queued.size(), c.queued ? 1u : 0u);
        if (c.queued) stack.Run(0);
        EXPECT_EQ(runs, c.queued ? 1 : 0);
        EXPECT_EQ(stack.held, 0);
        EXPECT_EQ(stack.stops, c.queued || c.queue_fails ? 1 : 0);
    }
}

// The program starts the stack, queues lookups, gives up on them and stops the
// stack at exit: each lookup still has a start of its own while it runs and
// while its captures go, and the counts balance once the last one ends.
TEST(QueueHoldingStack, EachItemHoldsItsOwnStartUntilItEnds) {
    FakeStack stack;
    const HeldWorkHooks hooks = stack.Hooks();
    ASSERT_TRUE(hooks.start_stack());  // the program's own
    constexpr int kItems = 3;
    int held_while_running[kItems] = {};
    int held_at_end[kItems] = {};
    for (int i = 0; i < kItems; ++i) {
        auto capture = std::make_shared<Capture>(Capture{&stack, &held_at_end[i]});
        ASSERT_TRUE(QueueHoldingStack(hooks, [&stack, &held_while_running, i, capture] {
            held_while_running[i] = stack.held;
        }));
    }
    hooks.stop_stack();  // the program's stop at exit
    EXPECT_EQ(stack.held, kItems);
    const size_t order[kItems] = {1, 2, 0};
    for (int n = 0; n < kItems; ++n) {
        const size_t i = order[n];
        SCOPED_TRACE(i);
        stack.Run(i);
        EXPECT_EQ(held_while_running[i], kItems - n);
        EXPECT_EQ(held_at_end[i], kItems - n) << "the work's captures went after its start";
        EXPECT_EQ(stack.held, kItems - n - 1);
    }
    EXPECT_EQ(stack.stops, 1 + kItems);
}

}  // namespace
}  // namespace morvane
