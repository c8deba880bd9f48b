// What a connect attempt becomes as a sample.
#include "probe/tcp_probe.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvane {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Calls ConnectSample with made-up outcomes and times, so no row depends on a real connection or
// on how fast the machine is.
TEST(TcpProbe, OutcomeToSample) {
    struct Case {
        ConnectOutcome outcome;
        std::chrono::steady_clock::duration elapsed;
        // Whole milliseconds, or -1 for a lost sample. The type sets the ceiling: 30 days are
        // 2,592,000,000 ms, more than an int32_t holds, so that row expects the largest value
        // instead of a wrapped one.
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
        // In nanoseconds, because in milliseconds the rows for 0 and 999 us would both read 0 in a
        // failure message.
        SCOPED_TRACE(std::chrono::duration_cast<nanoseconds>(c.elapsed).count());
        SCOPED_TRACE(static_cast<int>(c.outcome));
        EXPECT_EQ(ConnectSample(c.outcome, c.elapsed), c.sample);
    }
}

TEST(TcpProbe, InitialRtoFallsBackToOneSynRetransmission) {
    const InitialRto none{kRtoUnspecifiedRtt, kRtoNoSynRetransmissions};
    const InitialRto one{kRtoUnspecifiedRtt, 1};
    struct Case {
        const char* system;
        std::vector<InitialRto> accepted;  // what the system takes
        std::vector<InitialRto> asked;     // what the probe asks for, in order
        // Empty when every choice was refused.
        std::optional<InitialRto> chosen;
    } cases[] = {
        {"takes no retransmission", {none, one}, {none}, none},
        {"refuses no retransmission", {one}, {none, one}, one},
        {"knows no such setting", {}, {none, one}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        std::vector<InitialRto> asked;
        // The callback plays the system. In the second row it refuses `none`, is asked again with
        // `one` and takes it.
        const std::optional<InitialRto> chosen = ChooseInitialRto([&](const InitialRto& choice) {
            // Recorded before the verdict, so that refused choices count too.
            asked.push_back(choice);
            for (const InitialRto& a : c.accepted) {
                if (a == choice) return true;
            }
            return false;
        });
        // The result alone would not show a needless call: asking for `one` after `none` was taken
        // could still return `none`.
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(chosen, c.chosen);
    }
}

}  // namespace
}  // namespace morvane
