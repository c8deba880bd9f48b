// The .prom file's schedule against a fake file system and clock: written at
// once and then every ten seconds, always through the temporary name, a refused
// move skipped without touching the file, another path taking the old one's
// place, and nothing left at the end, or, where a reader keeps the file from
// removal, a file that says the program ended.
#include "metrics/metrics_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "metrics/metrics_text.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

const Clock::time_point kT0 = Clock::time_point{} + std::chrono::hours(1);

struct FakeFiles {
    std::map<std::string, std::string> files;
    std::set<std::string> held;  // a reader holds these: a move over them is refused
    int held_removals = 0;       // removals of a held file refused before the reader lets go
    std::vector<std::string> calls;
    std::vector<std::string> removals;
    MetricsFileOps ops;

    FakeFiles() {
        ops.write_flushed = [this](const std::string& path, std::string_view bytes) {
            calls.push_back("write " + path);
            files[path] = std::string(bytes);
            return true;
        };
        ops.replace = [this](const std::string& from, const std::string& to) {
            calls.push_back("replace " + to);
            if (held.count(to) != 0 || files.count(from) == 0) return false;
            files[to] = files[from];
            files.erase(from);
            return true;
        };
        ops.remove = [this](const std::string& path) {
            removals.push_back(path);
            if (held.count(path) != 0) {
                if (held_removals == 0) return false;
                --held_removals;
                if (held_removals == 0) held.erase(path);
                return false;
            }
            files.erase(path);
            return true;
        };
        ops.rewrite_in_place = [this](const std::string& path, std::string_view bytes) {
            calls.push_back("rewrite " + path);
            if (files.count(path) == 0) return false;
            files[path] = std::string(bytes);
            return true;
        };
        ops.pause = [this](std::chrono::milliseconds) { calls.push_back("pause"); };
    }
};

MetricsSnapshot Round(int64_t end_ms) {
    MetricsSnapshot s;
    s.version = "1.2.0";
    s.interval_ms = 1000;
    s.last_round_end_ms = end_ms;
    return s;
}

TEST(MetricsFile, WrittenAtOnceThenEveryTenSecondsThroughTheTemporaryName) {
    FakeFiles fs;
    MetricsFileState state;
    // Nothing before the first round.
    EXPECT_FALSE(StepMetricsFile(state, "m.prom", nullptr, kT0, fs.ops));
    EXPECT_TRUE(fs.files.empty());

    const MetricsSnapshot first = Round(1000);
    EXPECT_TRUE(StepMetricsFile(state, "m.prom", &first, kT0, fs.ops));
    EXPECT_EQ(fs.calls, (std::vector<std::string>{"write m.prom.tmp", "replace m.prom"}));
    EXPECT_EQ(fs.files, (std::map<std::string, std::string>{{"m.prom", RenderMetricsText(first)}}));

    const MetricsSnapshot second = Round(2000);
    EXPECT_FALSE(StepMetricsFile(state, "m.prom", &second, kT0 + seconds(9), fs.ops));
    EXPECT_EQ(fs.files["m.prom"], RenderMetricsText(first));
    EXPECT_TRUE(StepMetricsFile(state, "m.prom", &second, kT0 + seconds(10), fs.ops));
    EXPECT_EQ(fs.files, (std::map<std::string, std::string>{{"m.prom", RenderMetricsText(second)}}));
}

TEST(MetricsFile, ARefusedMoveIsTriedAFewTimesThenSkippedLeavingTheFileWhole) {
    FakeFiles fs;
    MetricsFileState state;
    const MetricsSnapshot first = Round(1000);
    ASSERT_TRUE(StepMetricsFile(state, "m.prom", &first, kT0, fs.ops));
    fs.held.insert("m.prom");
    fs.calls.clear();

    const MetricsSnapshot second = Round(2000);
    EXPECT_FALSE(StepMetricsFile(state, "m.prom", &second, kT0 + seconds(10), fs.ops));
    EXPECT_EQ(fs.calls, (std::vector<std::string>{"write m.prom.tmp", "replace m.prom", "pause", "replace m.prom",
                                                  "pause", "replace m.prom"}));
    // The old text, whole; no temporary left behind.
    EXPECT_EQ(fs.files, (std::map<std::string, std::string>{{"m.prom", RenderMetricsText(first)}}));
    // Not tried again before the next round; released, that round writes.
    fs.held.clear();
    EXPECT_FALSE(StepMetricsFile(state, "m.prom", &second, kT0 + seconds(19), fs.ops));
    EXPECT_TRUE(StepMetricsFile(state, "m.prom", &second, kT0 + seconds(20), fs.ops));
    EXPECT_EQ(fs.files["m.prom"], RenderMetricsText(second));
}

TEST(MetricsFile, AnotherPathReplacesTheOldFileAndTheEndRemovesIt) {
    FakeFiles fs;
    MetricsFileState state;
    const MetricsSnapshot round = Round(1000);
    ASSERT_TRUE(StepMetricsFile(state, "a.prom", &round, kT0, fs.ops));
    fs.files["a.prom.tmp"] = "left by a crash";
    // A reload names another file: written at once, not ten seconds later.
    EXPECT_TRUE(StepMetricsFile(state, "b.prom", &round, kT0 + seconds(1), fs.ops));
    EXPECT_EQ(fs.files, (std::map<std::string, std::string>{{"b.prom", RenderMetricsText(round)}}));
    // Switched off: the file goes.
    EXPECT_FALSE(StepMetricsFile(state, "", &round, kT0 + seconds(2), fs.ops));
    EXPECT_TRUE(fs.files.empty());

    ASSERT_TRUE(StepMetricsFile(state, "c.prom", &round, kT0 + seconds(3), fs.ops));
    fs.files["c.prom.tmp"] = "partial";
    EndMetricsFile(state, fs.ops);
    EXPECT_TRUE(fs.files.empty());
}

// A collector holds the file at the end: removal is tried a few times; when
// the reader lets go in time the file goes, else it is left saying the
// program ended, so the last numbers do not stand for good.
TEST(MetricsFile, AFileHeldAtTheEndIsRemovedOnceFreeOrLeftSayingTheProgramEnded) {
    const struct {
        const char* name;
        int refused;  // removals refused before the reader lets go
        std::map<std::string, std::string> left;
    } cases[] = {
        {"let go after two tries", 2, {}},
        {"let go on the last try", kMetricsFileRemoveAttempts - 1, {}},
        {"held throughout", 1000, {{"m.prom", std::string(kEndedMetricsText)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFiles fs;
        MetricsFileState state;
        const MetricsSnapshot round = Round(1000);
        ASSERT_TRUE(StepMetricsFile(state, "m.prom", &round, kT0, fs.ops));
        fs.held.insert("m.prom");
        fs.held_removals = c.refused;
        fs.calls.clear();
        EndMetricsFile(state, fs.ops);
        EXPECT_EQ(fs.files, c.left);
        const auto removals = std::count(fs.removals.begin(), fs.removals.end(), "m.prom");
        EXPECT_EQ(removals, std::min(c.refused + 1, kMetricsFileRemoveAttempts));
        // A pause between tries, none after the last.
        EXPECT_EQ(std::count(fs.calls.begin(), fs.calls.end(), "pause"), removals - 1);
    }
}

}  // namespace
}  // namespace morvane
