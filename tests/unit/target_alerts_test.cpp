// The alert rules as sequences of samples and the events they give, one sample
// a second; a reload in the middle of a run, a removed target and an interval
// change.
#include "state/target_alerts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace morvane {
namespace {

constexpr int32_t kLost = -1;

// "D" down, "U<ms>" back up after ms, "S" slow, "N" normal, "L" lossy, "LN"
// loss normal; one entry per event, with its sample's position in the sequence.
std::vector<std::string> Feed(const std::vector<int32_t>& samples, TargetAlertState& state, int64_t step_ms = 1000,
                             const AlertSettings& settings = {}, int32_t warn_ms = 100, int64_t start_ms = 0) {
    std::vector<std::string> events;
    for (size_t i = 0; i < samples.size(); ++i) {
        std::vector<AlertEvent> changes;
        StepTargetAlert(state, samples[i], warn_ms, start_ms + static_cast<int64_t>(i) * step_ms, settings, 0, changes);
        for (const AlertEvent& change : changes) {
            char text[48];
            switch (change.kind) {
                case AlertKind::kDown: std::snprintf(text, sizeof text, "%zu:D", i); break;
                case AlertKind::kUp:
                    std::snprintf(text, sizeof text, "%zu:U%lld", i, static_cast<long long>(change.down_ms));
                    break;
                case AlertKind::kSlow: std::snprintf(text, sizeof text, "%zu:S", i); break;
                case AlertKind::kNormal: std::snprintf(text, sizeof text, "%zu:N", i); break;
                case AlertKind::kLossy: std::snprintf(text, sizeof text, "%zu:L", i); break;
                case AlertKind::kLossNormal: std::snprintf(text, sizeof text, "%zu:LN", i); break;
            }
            events.push_back(text);
        }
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

// `n` answers of `ms`, except that the samples at `lost` are lost.
std::vector<int32_t> Answers(size_t n, const std::vector<size_t>& lost = {}, int32_t ms = 10) {
    std::vector<int32_t> samples(n, ms);
    for (const size_t i : lost) samples.at(i) = kLost;
    return samples;
}

// first, first + step, ... below n.
std::vector<size_t> Every(size_t first, size_t step, size_t n) {
    std::vector<size_t> positions;
    for (size_t i = first; i < n; i += step) positions.push_back(i);
    return positions;
}

std::vector<int32_t> Then(std::vector<int32_t> a, const std::vector<int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TargetAlerts, ScatteredLossIsToldAsLossyAndItsEndAsLossNormal) {
    const AlertSettings defaults;  // alert_lost 3, alert_loss 5 %
    AlertSettings patient;         // no down before 100 losses in a row
    patient.lost = 100;
    AlertSettings off;
    off.loss = 0;
    struct Case {
        const char* name;
        std::vector<int32_t> samples;
        std::vector<std::string> expected;
        AlertSettings settings;
    } cases[] = {
        {"10 %: told once, at the 20th sample, not at the first loss", Answers(120, Every(4, 10, 120)), {"19:L"},
         defaults},
        {"4 % at worst (1 in 25, 2 in 50, then never 3 in 60): never told",
         Answers(180, {24, 49, 84, 114, 144, 174}), {}, defaults},
        {"1 in 20 is the threshold itself; the loss normal waits a window after the lossy",
         Answers(90, {5}), {"19:L", "79:LN"}, defaults},
        {"a loss that stays at the threshold: no loss normal", Answers(300, Every(5, 20, 300)), {"19:L"}, defaults},
        {"the loss stops: told normal when one loss is left in the last 60 (lossy told at the answer after a loss)",
         Then(Answers(80, Every(9, 10, 80)), Answers(60)), {"20:L", "129:LN"}, defaults},
        {"slow and loss end: both told, the loss normal a window after the lossy",
         Then(Then(Answers(5, {}, 150), Answers(31, {0}, 150)), Answers(60)), {"4:S", "19:L", "40:N", "79:LN"},
         defaults},
        {"a down in a lossy period ends it silently; lossy again only two windows after the back up",
         Then(Then(Answers(30, Every(4, 10, 30)), std::vector<int32_t>(8, kLost)), Answers(130, Every(10, 10, 130))),
         {"19:L", "32:D", "38:U8000", "159:L"}, defaults},
        {"an outage with a full count: the losses that make the down are not lossy",
         Then(Answers(30), std::vector<int32_t>(8, kLost)), {"32:D"}, defaults},
        {"a long down is not lossy", Then(Answers(5), std::vector<int32_t>(40, kLost)), {"7:D"}, defaults},
        {"losses before the first answer are not counted", Then(std::vector<int32_t>(30, kLost), Answers(30)), {},
         patient},
        {"alert_loss 0: half lost is never told", Answers(100, Every(1, 2, 100)), {}, off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetAlertState state;
        EXPECT_EQ(Feed(c.samples, state, 1000, c.settings), c.expected);
    }
}

// A link that loses a steady share at random, near alert_loss or well over
// it, is told lossy and loss normal at most once per 1,000 samples; before
// the spacing, 5 % gave about a hundred per 10,000.
TEST(TargetAlerts, SteadyRandomLossIsToldRarely) {
    for (const int32_t per_mille : {25, 50, 100}) {
        SCOPED_TRACE(per_mille);
        std::mt19937_64 random(20261218);  // fixed: the same sequence on every run
        TargetAlertState state;
        const AlertSettings defaults;
        int32_t lossy = 0;
        int32_t normal = 0;
        std::vector<AlertEvent> events;
        for (int32_t i = 0; i < 100000; ++i) {
            const bool lost = static_cast<int32_t>(random() % 1000) < per_mille;
            StepTargetAlert(state, lost ? kLost : 10, 100, int64_t{i} * 1000, defaults, 0, events);
        }
        for (const AlertEvent& event : events) {
            lossy += event.kind == AlertKind::kLossy ? 1 : 0;
            normal += event.kind == AlertKind::kLossNormal ? 1 : 0;
        }
        EXPECT_LE(lossy, 100);
        EXPECT_LE(normal, 100);
    }
}

// The spacing holds back flapping only: a clean link that starts losing 15 %
// and then stops is told both within a window of each change, and after a
// flapping spell, a settled link is told promptly again.
TEST(TargetAlerts, RealChangesOfLossAreToldWithinAWindow) {
    TargetAlertState state;
    const std::vector<int32_t> clean = Answers(200);
    const std::vector<int32_t> lossy = Answers(200, Every(3, 7, 200));  // about 15 %
    EXPECT_EQ(Feed(Then(Then(clean, lossy), clean), state),
              (std::vector<std::string>{"218:L", "452:LN"}));  // 18 after the first loss, 53 after the last
    // Flapping: lossy / normal pairs each spaced further apart.
    TargetAlertState flapping;
    std::vector<int32_t> flaps;
    for (int i = 0; i < 6; ++i) flaps = Then(Then(flaps, Answers(100, Every(3, 7, 100))), Answers(200));
    const std::vector<std::string> told = Feed(flaps, flapping);
    EXPECT_EQ(told, (std::vector<std::string>{"19:L", "147:LN", "318:L", "447:LN", "688:L", "1047:LN", "1527:L"}));
    // Then hours of a clean link: the normal held back is told once its spacing
    // has passed, and the next real change within a window again.
    EXPECT_EQ(Feed(Then(Answers(10000), Answers(200, Every(3, 7, 200))), flapping),
              (std::vector<std::string>{"207:LN", "10018:L"}));
}

// Just after a sleep the network may not be back: downs, slowness and loss are
// held, a down that outlasts the hold is told once with its whole time, good
// news is told at once, and the counts start afresh at the resume.
TEST(TargetAlerts, AHoldAfterASleepKeepsBadNewsBack) {
    const auto feed_held = [](TargetAlertState& state, const std::vector<int32_t>& samples, int64_t first_ms) {
        std::vector<std::string> told;
        std::vector<AlertEvent> events;
        for (size_t i = 0; i < samples.size(); ++i) {
            StepTargetAlert(state, samples[i], 100, first_ms + static_cast<int64_t>(i) * 1000, {}, 0, events, true);
        }
        for (const AlertEvent& e : events) told.push_back(std::to_string(static_cast<int>(e.kind)));
        return told;
    };
    const std::string up = std::to_string(static_cast<int>(AlertKind::kUp));

    // Back within the hold: nothing at all, and nothing after it.
    TargetAlertState back;
    Feed(Answers(30), back);
    StartAlertHold(back);
    EXPECT_TRUE(feed_held(back, {kLost, kLost, kLost, kLost, 10, 10}, 30000).empty());
    std::vector<AlertEvent> at_end;
    EndAlertHold(back, 60000, 0, at_end);
    EXPECT_TRUE(at_end.empty());
    EXPECT_EQ(Feed(Answers(5), back), std::vector<std::string>{});

    // Still down at the end: told down once, timed from the first lost sample,
    // marked as held (no route check for it); its back up is told later.
    TargetAlertState still;
    Feed(Answers(30), still);
    StartAlertHold(still);
    EXPECT_TRUE(feed_held(still, std::vector<int32_t>(10, kLost), 30000).empty());
    EndAlertHold(still, 45000, 3, at_end);
    ASSERT_EQ(at_end.size(), 1u);
    EXPECT_EQ(at_end[0].kind, AlertKind::kDown);
    EXPECT_EQ(at_end[0].down_ms, 15000);
    EXPECT_EQ(at_end[0].target, 3u);
    EXPECT_TRUE(at_end[0].after_hold);
    EndAlertHold(still, 46000, 3, at_end);
    EXPECT_EQ(at_end.size(), 1u);  // once
    EXPECT_EQ(Feed({10}, still, 1000, {}, 100, 50000), std::vector<std::string>{"0:U20000"});

    // A target told down before the sleep and back within the hold: the good news is told.
    TargetAlertState before;
    Feed(Then(Answers(5), {kLost, kLost, kLost}), before);
    StartAlertHold(before);
    EXPECT_EQ(feed_held(before, {10}, 10000), std::vector<std::string>{up});

    // Slowness and loss: held while the hold lasts, taken at the first sample after it;
    // the counts from before the sleep are gone.
    TargetAlertState slow;
    Feed(Answers(4, {}, 150), slow);  // one short of slow
    StartAlertHold(slow);
    EXPECT_EQ(Feed(Answers(4, {}, 150), slow), std::vector<std::string>{});  // counted afresh: 4 of 5
    EXPECT_TRUE(feed_held(slow, Answers(10, {}, 150), 10000).empty());
    EXPECT_EQ(Feed(Answers(1, {}, 150), slow), std::vector<std::string>{"0:S"});
}

// 19 samples of 10 % loss, one short of being judged: the next sample decides
// only for the target whose window came across the reload.
TEST(TargetAlerts, ReloadKeepsTheLossWindow) {
    const std::vector<Target> before = {{u"A", "a", 100}, {u"B", "b", 100}};
    std::vector<TargetAlertState> states(2);
    for (TargetAlertState& state : states) EXPECT_EQ(Feed(Answers(19, {4, 14}), state), std::vector<std::string>{});
    const std::vector<Target> after = {{u"B", "b2", 100}, {u"A", "a", 100}};
    std::vector<TargetAlertState> carried = CarryAlertStates(before, states, after);
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(Feed({10}, carried[1]), std::vector<std::string>{"0:L"});
    EXPECT_EQ(Feed({10}, carried[0]), std::vector<std::string>{});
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
