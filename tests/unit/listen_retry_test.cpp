// The metrics listener's retries: a failure told once per address and port,
// quiet attempts a period apart, a changed endpoint tried and told afresh, and
// "in use" just after a move retried quietly while the old connections end.
#include "metrics/listen_retry.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

TEST(ListenRetry, ToldOnceThenRetriedQuietlyEveryPeriod) {
    const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
    const ListenEndpoint a{0x7F000001, 9101};
    const ListenEndpoint b{0x7F000001, 9102};
    ListenRetry r;
    ASSERT_TRUE(ShouldTryListen(r, a, t0));
    EXPECT_TRUE(ListenFailed(r, ListenError::kNotLocal, t0, seconds(60)));
    EXPECT_FALSE(ShouldTryListen(r, a, t0 + seconds(59)));
    ASSERT_TRUE(ShouldTryListen(r, a, t0 + seconds(60)));
    EXPECT_FALSE(ListenFailed(r, ListenError::kNotLocal, t0 + seconds(60), seconds(60)));
    EXPECT_FALSE(ShouldTryListen(r, a, t0 + seconds(61)));

    // Another port is tried at once and its failure is news.
    ASSERT_TRUE(ShouldTryListen(r, b, t0 + seconds(61)));
    EXPECT_TRUE(ListenFailed(r, ListenError::kNotLocal, t0 + seconds(61), seconds(60)));
    // Switched off (port 0): nothing is tried; on again, the same port is news again.
    EXPECT_FALSE(ShouldTryListen(r, ListenEndpoint{0x7F000001, 0}, t0 + seconds(62)));
    ASSERT_TRUE(ShouldTryListen(r, b, t0 + seconds(63)));
    EXPECT_TRUE(ListenFailed(r, ListenError::kNotLocal, t0 + seconds(63), seconds(60)));

    // Served once, a later failure of the same endpoint is told again.
    ASSERT_TRUE(ShouldTryListen(r, b, t0 + seconds(123)));
    ListenSucceeded(r);
    ASSERT_TRUE(ShouldTryListen(r, b, t0 + seconds(124)));
    EXPECT_TRUE(ListenFailed(r, ListenError::kNotLocal, t0 + seconds(124), seconds(60)));
}

// A reload moves the listener back to a port whose old connections still
// hold it: no notice while they can still end, and a quick retry.
TEST(ListenRetry, InUseRightAfterAMoveIsRetriedQuicklyAndUntoldForAFewSeconds) {
    const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
    const ListenEndpoint a{0x7F000001, 9101};
    const struct {
        const char* name;
        ListenError error;
        seconds since_wanted;  // of the failed attempt
        bool told;
        Clock::duration next_try;  // after the attempt
    } cases[] = {
        {"in use at once", ListenError::kInUse, seconds(0), false, kListenQuickRetry},
        {"in use late in the grace", ListenError::kInUse, kListenInUseGrace - seconds(1), false, kListenQuickRetry},
        {"in use past the grace", ListenError::kInUse, kListenInUseGrace, true, seconds(60)},
        {"not local at once", ListenError::kNotLocal, seconds(0), true, seconds(60)},
        {"denied at once", ListenError::kDenied, seconds(0), true, seconds(60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListenRetry r;
        ASSERT_TRUE(ShouldTryListen(r, a, t0));
        const Clock::time_point at = t0 + c.since_wanted;
        // Quick retries up to the attempt (untold), then the attempt itself.
        for (Clock::time_point t = t0; t < at; t += kListenQuickRetry) {
            ASSERT_TRUE(ShouldTryListen(r, a, t));
            ASSERT_FALSE(ListenFailed(r, ListenError::kInUse, t, seconds(60)));
        }
        ASSERT_TRUE(ShouldTryListen(r, a, at));
        EXPECT_EQ(ListenFailed(r, c.error, at, seconds(60)), c.told);
        EXPECT_FALSE(ShouldTryListen(r, a, at + c.next_try - std::chrono::milliseconds(1)));
        EXPECT_TRUE(ShouldTryListen(r, a, at + c.next_try));
    }

    // Once told, it stays told: no second notice from a later quiet retry.
    ListenRetry r;
    ASSERT_TRUE(ShouldTryListen(r, a, t0));
    ASSERT_TRUE(ListenFailed(r, ListenError::kNotLocal, t0, seconds(60)));
    EXPECT_FALSE(ListenFailed(r, ListenError::kInUse, t0 + seconds(1), seconds(60)));
    EXPECT_TRUE(ShouldTryListen(r, a, t0 + seconds(61)));
    EXPECT_FALSE(ShouldTryListen(r, a, t0 + seconds(60)));
}

}  // namespace
}  // namespace morvane
