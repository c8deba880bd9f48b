// The alert rules as sequences of samples and the events they give, one sample
// a second; a reload in the middle of a run, a removed target and an interval
// change.
#include "state/target_alerts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace morvane {
namespace {

constexpr int32_t kLost = -1;

// "D" down, "U<ms>" back up after ms, "S" slow, "N" normal; one entry per
// sample that gives an event, with its position in the sequence.
std::vector<std::string> Feed(const std::vector<int32_t>& samples, TargetAlertState& state, int64_t step_ms = 1000,
                             const AlertSettings& settings = {}, int32_t warn_ms = 100, int64_t start_ms = 0) {
    std::vector<std::string> events;
    for (size_t i = 0; i < samples.size(); ++i) {
        int64_t down_ms = -1;
        const auto event =
            StepTargetAlert(state, samples[i], warn_ms, start_ms + static_cast<int64_t>(i) * step_ms, settings, down_ms);
        if (!event) continue;
        char text[48];
        switch (*event) {
            case AlertKind::kDown: std::snprintf(text, sizeof text, "%zu:D", i); break;
            case AlertKind::kUp: std::snprintf(text, sizeof text, "%zu:U%lld", i, static_cast<long long>(down_ms)); break;
            case AlertKind::kSlow: std::snprintf(text, sizeof text, "%zu:S", i); break;
            case AlertKind::kNormal: std::snprintf(text, sizeof text, "%zu:N", i); break;
        }
        events.push_back(text);
    }
    return events;
}

TEST(TargetAlerts, SequencesGiveTheirEvents) {
    const int32_t L = kLost;
    struct Case {
        const char* name;
        std::vector<int32_t> samples;
        std::vector<std::string> expected;
    } cases[] = {
        {"answers only", {10, 20, 30, 40, 50, 60}, {}},
        {"down after three losses, back up with the time from the first loss", {10, L, L, L, L, 12}, {"3:D", "5:U4000"}},
        {"two losses are no outage", {10, L, L, 10, L, L, 10}, {}},
        {"told once while it lasts", {10, L, L, L, L, L, L, L}, {"3:D"}},
        {"never up: no down, no back up", {L, L, L, L, 10, L, L, L}, {"7:D"}},
        {"slow after five in a row, normal after five below", {150, 150, 150, 150, 150, 150, 10, 10, 10, 10, 10},
         {"4:S", "10:N"}},
        {"the threshold itself is slow", {100, 100, 100, 100, 100}, {"4:S"}},
        {"a loss breaks a slow run", {150, 150, 150, 150, L, 150, 150, 150, 150}, {}},
        {"a slow answer breaks a normal run", {150, 150, 150, 150, 150, 10, 10, 10, 10, 150, 10, 10, 10, 10, 10},
         {"4:S", "14:N"}},
        {"slow from the start is told", {200, 200, 200, 200, 200}, {"4:S"}},
        {"down while slow: no normal, and slowness counted afresh after",
         {150, 150, 150, 150, 150, L, L, L, 150, 150, 150, 150, 150, 150},
         {"4:S", "7:D", "8:U3000", "13:S"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetAlertState state;
        EXPECT_EQ(Feed(c.samples, state), c.expected);
    }
}

TEST(TargetAlerts, CountsComeFromTheSettings) {
    const AlertSettings one{true, 1, 2};
    TargetAlertState state;
    EXPECT_EQ(Feed({10, kLost, 10, 150, 150, 10, 10}, state, 500, one), (std::vector<std::string>{"1:D", "2:U500", "4:S", "6:N"}));
}

// Durations come from the samples' own times, so a longer interval after a
// reload gives the down its true length; the counts are in samples.
TEST(TargetAlerts, IntervalChangeKeepsCountsAndTimesTheDownBySamples) {
    TargetAlertState state;
    EXPECT_EQ(Feed({10, kLost, kLost}, state, 1000), std::vector<std::string>{});
    // Now every 5 s, from t = 3000: the third loss makes the down.
    EXPECT_EQ(Feed({kLost, 10}, state, 5000, {}, 100, 3000), (std::vector<std::string>{"0:D", "1:U7000"}));
}

TEST(TargetAlerts, ReloadKeepsUnchangedTargetsAndDropsRemovedOnes) {
    const std::vector<Target> before = {{u"A", "a", 100}, {u"B", "b", 100}, {u"C", "c", 100}};
    std::vector<TargetAlertState> states(3);
    Feed({10, kLost, kLost, kLost}, states[0]);  // A is down
    Feed({10, kLost, kLost}, states[1]);         // B two losses in
    Feed({10, kLost, kLost, kLost}, states[2]);  // C is down, then removed
    // B's host changed: a new target. A kept, in another place. D new.
    const std::vector<Target> after = {{u"D", "d", 100}, {u"B", "b2", 100}, {u"A", "a", 100}};
    std::vector<TargetAlertState> carried = CarryAlertStates(before, states, after);
    ASSERT_EQ(carried.size(), 3u);
    EXPECT_TRUE(carried[2].down);
    EXPECT_EQ(carried[1].lost_run, 0);
    EXPECT_FALSE(carried[0].answered);
    // A comes back with the time since its first loss, across the reload.
    EXPECT_EQ(Feed({12}, carried[2], 1000, {}, 100, 5000), std::vector<std::string>{"0:U4000"});
    // B starts afresh: two more losses are no outage, and it was never up.
    EXPECT_EQ(Feed({kLost, kLost}, carried[1]), std::vector<std::string>{});
}

TEST(TargetAlerts, TwoLinesForOneTargetKeepTheirOwnCounts) {
    const std::vector<Target> both = {{u"A", "a", 100}, {u"A", "a", 100}};
    std::vector<TargetAlertState> states(2);
    Feed({10, kLost, kLost, kLost}, states[0]);
    const std::vector<TargetAlertState> carried = CarryAlertStates(both, states, both);
    EXPECT_TRUE(carried[0].down);
    EXPECT_FALSE(carried[1].down);
}

}  // namespace
}  // namespace morvane
