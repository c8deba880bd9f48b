// The config.ini watcher's decisions, on a fake clock: which stamps count as a
// change, the half second of quiet that merges an editor's steps, and the
// program's own saves that do not count.
#include "config/config_change.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

using std::chrono::milliseconds;
using Time = std::chrono::steady_clock::time_point;

constexpr FileStamp kMissing{false, 0, 0};
constexpr FileStamp kOld{true, 1000, 40};
constexpr FileStamp kNewTime{true, 2000, 40};
constexpr FileStamp kNewSize{true, 1000, 41};
constexpr FileStamp kThird{true, 3000, 42};
constexpr FileStamp kFourth{true, 4000, 43};

struct Step {
    enum Kind { kNotify, kOwnSave } kind;
    int at_ms;
    FileStamp file;  // the file's stamp from this moment on
};

struct Case {
    const char* name;
    FileStamp start;
    std::vector<Step> steps;
    std::vector<int> reports_at_ms;
};

Time At(int ms) { return Time{} + milliseconds(ms); }

// Plays the steps as the watcher thread would see them: it wakes for each
// notification and, while a change is pending, when TimeToReport says so.
std::vector<int> Play(const Case& c) {
    ChangeTracker tracker = StartTracking(c.start);
    FileStamp file = c.start;
    std::vector<int> reports;
    int now = 0;
    auto run_due_until = [&](int until) {
        while (const auto wait = TimeToReport(tracker, At(now))) {
            const int due = now + static_cast<int>(wait->count());
            if (due > until) break;
            now = due;
            if (TakeDueChange(tracker, file, At(now))) reports.push_back(now);
        }
    };
    for (const Step& step : c.steps) {
        run_due_until(step.at_ms);
        now = step.at_ms;
        file = step.file;
        if (step.kind == Step::kNotify) {
            NoteNotification(tracker, file, At(now));
        } else {
            NoteOwnSave(tracker, file);
        }
    }
    run_due_until(now + 60000);
    return reports;
}

TEST(ConfigChange, StampsAndQuietPeriodGiveOneReportPerEdit) {
    using S = Step;
    const Case cases[] = {
        {"same stamp (another file in the folder)", kOld, {{S::kNotify, 0, kOld}}, {}},
        {"new write time", kOld, {{S::kNotify, 0, kNewTime}}, {500}},
        {"new size only", kOld, {{S::kNotify, 0, kNewSize}}, {500}},
        {"three writes within 100 ms",
         kOld,
         {{S::kNotify, 0, kNewTime}, {S::kNotify, 40, kNewSize}, {S::kNotify, 80, kThird}},
         {580}},
        {"quiet counts from the last change, not the first",
         kOld,
         {{S::kNotify, 0, kNewTime}, {S::kNotify, 400, kNewSize}, {S::kNotify, 800, kThird}, {S::kNotify, 1200, kFourth}},
         {1700}},
        {"two edits 600 ms apart", kOld, {{S::kNotify, 0, kNewTime}, {S::kNotify, 600, kThird}}, {500, 1100}},
        {"a notification without a new stamp does not postpone",
         kOld,
         {{S::kNotify, 0, kNewTime}, {S::kNotify, 400, kNewTime}},
         {500}},
        {"changed and changed back within the quiet", kOld, {{S::kNotify, 0, kNewTime}, {S::kNotify, 100, kOld}}, {}},
        {"own save noted before its notification", kOld, {{S::kOwnSave, 0, kNewTime}, {S::kNotify, 10, kNewTime}}, {}},
        {"own save's notification before the note", kOld, {{S::kNotify, 0, kNewTime}, {S::kOwnSave, 5, kNewTime}}, {}},
        {"own save on top of someone's pending edit",
         kOld,
         {{S::kNotify, 0, kNewTime}, {S::kOwnSave, 100, kThird}, {S::kNotify, 110, kThird}},
         {610}},
        {"edit after an own save", kOld, {{S::kOwnSave, 0, kNewTime}, {S::kNotify, 700, kThird}}, {1200}},
        {"editor: delete, then rename into place",
         kOld,
         {{S::kNotify, 0, kMissing}, {S::kNotify, 20, kNewTime}},
         {520}},
        {"deleted, then back with the very same stamp", kOld, {{S::kNotify, 0, kMissing}, {S::kNotify, 900, kOld}}, {1400}},
        {"deleted and left missing", kOld, {{S::kNotify, 0, kMissing}}, {}},
        {"edited, then deleted within the quiet", kOld, {{S::kNotify, 0, kNewTime}, {S::kNotify, 100, kMissing}}, {}},
        {"missing at the start, then created", kMissing, {{S::kNotify, 0, kOld}}, {500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Play(c), c.reports_at_ms);
    }
}

TEST(ConfigChange, ReportWaitsForTheQuietHalfSecond) {
    ChangeTracker tracker = StartTracking(kOld);
    EXPECT_EQ(TimeToReport(tracker, At(0)), std::nullopt);  // nothing pending: no timed wait at all
    NoteNotification(tracker, kNewTime, At(1000));
    EXPECT_EQ(TimeToReport(tracker, At(1100)), milliseconds(400));
    EXPECT_FALSE(TakeDueChange(tracker, kNewTime, At(1499)));
    EXPECT_EQ(TimeToReport(tracker, At(1600)), milliseconds(0));
    EXPECT_TRUE(TakeDueChange(tracker, kNewTime, At(1500)));
    EXPECT_EQ(TimeToReport(tracker, At(1600)), std::nullopt);
    EXPECT_FALSE(TakeDueChange(tracker, kNewTime, At(5000)));  // told once
}

}  // namespace
}  // namespace morvane
