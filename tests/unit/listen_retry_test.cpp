// The metrics listener's retries: a failure told once per address and port,
// quiet attempts a period apart, and a changed endpoint tried and told afresh.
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
    EXPECT_TRUE(ListenFailed(r, t0, seconds(60)));
    EXPECT_FALSE(ShouldTryListen(r, a, t0 + seconds(59)));
    ASSERT_TRUE(ShouldTryListen(r, a, t0 + seconds(60)));
    EXPECT_FALSE(ListenFailed(r, t0 + seconds(60), seconds(60)));
    EXPECT_FALSE(ShouldTryListen(r, a, t0 + seconds(61)));

    // Another port is tried at once and its failure is news.
    ASSERT_TRUE(ShouldTryListen(r, b, t0 + seconds(61)));
    EXPECT_TRUE(ListenFailed(r, t0 + seconds(61), seconds(60)));
    // Switched off (port 0): nothing is tried; on again, the same port is news again.
    EXPECT_FALSE(ShouldTryListen(r, ListenEndpoint{0x7F000001, 0}, t0 + seconds(62)));
    ASSERT_TRUE(ShouldTryListen(r, b, t0 + seconds(63)));
    EXPECT_TRUE(ListenFailed(r, t0 + seconds(63), seconds(60)));

    // Served once, a later failure of the same endpoint is told again.
    ASSERT_TRUE(ShouldTryListen(r, b, t0 + seconds(123)));
    ListenSucceeded(r);
    ASSERT_TRUE(ShouldTryListen(r, b, t0 + seconds(124)));
    EXPECT_TRUE(ListenFailed(r, t0 + seconds(124), seconds(60)));
}

}  // namespace
}  // namespace morvane
