// What a connect attempt becomes as a sample.
#include "probe/tcp_probe.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(TcpProbe, OutcomeToSample) {
    struct Case {
        ConnectOutcome outcome;
        std::chrono::steady_clock::duration elapsed;
        int32_t sample;
    } cases[] = {
        // An answer, accepted or refused, is its time in whole ms, rounded down.
        {ConnectOutcome::kAccepted, nanoseconds(0), 0},
        {ConnectOutcome::kAccepted, microseconds(999), 0},
        {ConnectOutcome::kAccepted, microseconds(1000), 1},
        {ConnectOutcome::kAccepted, microseconds(150999), 150},
        {ConnectOutcome::kRefused, microseconds(2500), 2},
        {ConnectOutcome::kRefused, milliseconds(799), 799},
        {ConnectOutcome::kAccepted, -microseconds(5), 0},
        {ConnectOutcome::kAccepted, std::chrono::hours(24 * 30), 2147483647},
        // No answer is a lost sample however long it took.
        {ConnectOutcome::kTimedOut, milliseconds(800), -1},
        {ConnectOutcome::kTimedOut, nanoseconds(0), -1},
        {ConnectOutcome::kFailed, microseconds(300), -1},
        {ConnectOutcome::kFailed, milliseconds(0), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::chrono::duration_cast<nanoseconds>(c.elapsed).count());
        SCOPED_TRACE(static_cast<int>(c.outcome));
        EXPECT_EQ(ConnectSample(c.outcome, c.elapsed), c.sample);
    }
}

}  // namespace
}  // namespace morvane
