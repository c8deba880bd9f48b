// The config.ini watcher's decisions, on a fake clock: which stamps count as a
// change, the half second of quiet that merges an editor's steps, the
// program's own saves that do not count, and a lost folder watch opened again.
#include "config/config_change.h"

#include <gtest/gtest.h>

#include <optional>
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
    // kWrite: someone writes, and the folder's notification has not come yet;
    // kOwnSave: the program's save is noted, which wrote `file`.
    enum Kind { kNotify, kWrite, kOwnSave } kind;
    int at_ms;
    FileStamp file;  // the file's stamp from this moment on
    // What the own save found, when not the file as it was up to this step
    // (its notification came before it was noted).
    std::optional<FileStamp> found = std::nullopt;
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
        const FileStamp found = step.found.value_or(file);
        file = step.file;
        if (step.kind == Step::kNotify) {
            NoteNotification(tracker, file, At(now));
        } else if (step.kind == Step::kOwnSave) {
            NoteOwnSave(tracker, OwnSave{found, file}, At(now));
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
        {"own save's notification before the note",
         kOld,
         {{S::kNotify, 0, kNewTime}, {S::kOwnSave, 5, kNewTime, kOld}},
         {}},
        {"own save on top of someone's pending edit",
         kOld,
         {{S::kNotify, 0, kNewTime}, {S::kOwnSave, 100, kThird}, {S::kNotify, 110, kThird}},
         {610}},
        {"edit after an own save", kOld, {{S::kOwnSave, 0, kNewTime}, {S::kNotify, 700, kThird}}, {1200}},
        // One notification for both saves: the user's, then the program's,
        // which read the user's text in. The file is exactly what the program
        // wrote, but the user's edit in it is not in force yet.
        {"someone's save read in by an own save, one notification for both",
         kOld,
         {{S::kWrite, 0, kNewTime}, {S::kOwnSave, 5, kThird}, {S::kNotify, 10, kThird}},
         {510}},
        {"the same, the notification before the own save is noted",
         kOld,
         {{S::kWrite, 0, kNewTime}, {S::kWrite, 5, kThird}, {S::kNotify, 8, kThird}, {S::kOwnSave, 10, kThird, kNewTime}},
         {508}},
        // The program's save, then the user's, in one notification: the file
        // is not the one the program wrote.
        {"someone's save just after an own save, one notification for both",
         kOld,
         {{S::kOwnSave, 0, kNewTime}, {S::kWrite, 5, kThird}, {S::kNotify, 10, kThird}},
         {510}},
        {"own save by replacing: the file missing for a moment",
         kOld,
         {{S::kNotify, 0, kMissing}, {S::kOwnSave, 5, kNewTime, kOld}, {S::kNotify, 10, kNewTime}},
         {}},
        {"two own saves in a row, one notification",
         kOld,
         {{S::kOwnSave, 0, kNewTime}, {S::kOwnSave, 5, kThird}, {S::kNotify, 10, kThird}},
         {}},
        {"own save that creates a file someone deleted", kOld, {{S::kWrite, 0, kMissing}, {S::kOwnSave, 5, kNewTime}, {S::kNotify, 10, kNewTime}}, {}},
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

TEST(ConfigChange, ReopenWaitDoublesUpToAMinute) {
    const std::pair<int, int> cases[] = {{0, 250}, {1, 500}, {2, 1000}, {7, 32000}, {8, 60000}, {1000, 60000}};
    for (const auto& [failed, wait_ms] : cases) {
        SCOPED_TRACE(failed);
        EXPECT_EQ(ReopenWait(failed), milliseconds(wait_ms));
    }
}

// A folder and its config.ini as the fake hooks see them, and what the watch
// did: its attempts to open the folder, its reports and whether it says it watches.
struct FakeFolder {
    struct Event {
        int at_ms;
        bool folder_exists;
        FileStamp file;
        bool stop = false;
    };
    std::vector<Event> events;  // in time order
    size_t next = 0;
    bool folder_exists = true;
    bool handle_open = false;
    FileStamp file = kOld;
    int now_ms = 0;
    std::vector<int> opens_at_ms;
    std::vector<int> reports_at_ms;
    std::vector<std::pair<int, bool>> watching;  // (when, watched)

    WatchHooks Hooks() {
        WatchHooks hooks;
        hooks.open = [this] {
            opens_at_ms.push_back(now_ms);
            handle_open = folder_exists;
            return folder_exists;
        };
        hooks.rearm = [this] { return folder_exists; };
        hooks.close = [this] { handle_open = false; };
        hooks.wait = [this](bool folder, std::optional<milliseconds> timeout) {
            EXPECT_EQ(folder, handle_open);
            const std::optional<int> until = timeout ? std::optional<int>(now_ms + static_cast<int>(timeout->count()))
                                                     : std::nullopt;
            // Writes while the folder is not watched change the disk and wake nobody.
            while (next < events.size() && (!until || events[next].at_ms <= *until)) {
                const Event& e = events[next++];
                now_ms = e.at_ms;
                if (e.stop) return WatchWake::kStop;
                folder_exists = e.folder_exists;
                file = e.file;
                if (folder && handle_open) return WatchWake::kFolder;
            }
            if (!until) return WatchWake::kStop;  // nothing left to happen: the test is over
            now_ms = *until;
            return WatchWake::kTimeout;
        };
        hooks.stamp = [this] { return folder_exists ? file : kMissing; };
        hooks.now = [this] { return At(now_ms); };
        hooks.on_change = [this] { reports_at_ms.push_back(now_ms); };
        hooks.watching = [this](bool on) { watching.emplace_back(now_ms, on); };
        return hooks;
    }

    void Run(bool opened) {
        handle_open = opened;
        std::mutex mutex;
        ChangeTracker tracker = StartTracking(file);
        RunConfigWatch(Hooks(), opened, mutex, tracker);
    }
};

// The folder removed (the watch's re-arm fails) and made again with a new
// config.ini: the watch is opened again after its wait, and the edit reported.
TEST(ConfigWatchLoop, LostFolderIsOpenedAgainAndItsNewFileReported) {
    FakeFolder f;
    f.events = {
        {1000, false, kMissing},
        {1600, true, kMissing},
        {1700, true, kNewTime},  // while not watched yet
        {4000, true, kThird},    // watched again: noticed at once
        {60000, true, kThird, true},
    };
    f.Run(true);
    EXPECT_EQ(f.opens_at_ms, (std::vector<int>{1250, 1750}));  // 250 ms after the loss, then 500 ms later
    EXPECT_EQ(f.reports_at_ms, (std::vector<int>{2250, 4500}));
    EXPECT_EQ(f.watching, (std::vector<std::pair<int, bool>>{{1000, false}, {1750, true}}));
}

// A network folder gone for minutes: the attempts thin out to one a minute,
// and a folder that cannot be opened at the start is tried at once.
TEST(ConfigWatchLoop, AttemptsBackOffAndAFolderMissingAtTheStartIsTried) {
    FakeFolder f;
    f.folder_exists = false;
    f.events = {{200000, true, kNewTime}, {300000, true, kNewTime, true}};
    f.Run(false);
    EXPECT_EQ(f.opens_at_ms,
              (std::vector<int>{0, 500, 1500, 3500, 7500, 15500, 31500, 63500, 123500, 183500, 243500}));
    EXPECT_EQ(f.reports_at_ms, (std::vector<int>{244000}));
    EXPECT_EQ(f.watching, (std::vector<std::pair<int, bool>>{{243500, true}}));
}

}  // namespace
}  // namespace morvane
