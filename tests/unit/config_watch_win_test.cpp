// The config.ini watch against the real system: a real folder and file, writes
// as a user's editor makes them, the program's own save, and a config.ini that
// is a symbolic link to a file in another folder.
#include "config/config_watch_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "symbolic_link_win.h"
#include "test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using test::TempDir;
using test::WriteBytes;

constexpr seconds kDeadline{10};    // for a report that is due; they come in about half a second
constexpr seconds kAfterwards{2};   // how long a second report or an unwanted one is waited for

// The watch's reports, counted as they come from its thread.
struct Reports {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;

    std::function<void()> Callback() {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
            arrived.notify_all();
        };
    }
    // The count once it reaches `at_least`, or as it is when `wait` has passed.
    int WaitFor(int at_least, milliseconds wait) {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait_for(lock, wait, [&] { return count >= at_least; });
        return count;
    }
};

struct Folder {
    TempDir dir;
    std::string config = dir.File("config.ini");
    Folder() { WriteBytes(config, "target = A|127.0.0.1\n"); }
};

// One rewrite, an editor's quick writes (30 ms apart), or the file made where
// there was none at the start: each makes one report.
TEST(ConfigWatch, RewritesAreReportedOnce) {
    struct Case {
        const char* name;
        bool exists_at_start;
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        {"one rewrite", true, {"target = B|127.0.0.2|90\n"}},
        {"three quick writes", true, {"target = B|127.0.0.2\n", "target = BB|127.0.0.2\n", "target = BBB|127.0.0.2\n"}},
        {"created after the start", false, {"target = B|127.0.0.2\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        if (!c.exists_at_start) {
            ASSERT_TRUE(fs::remove(f.config));
        }
        Reports reports;
        ConfigWatch watch(f.config, reports.Callback());
        ASSERT_TRUE(watch.Watching());
        for (const std::string& text : c.writes) {
            WriteBytes(f.config, text);
            Sleep(30);
        }
        EXPECT_EQ(reports.WaitFor(1, kDeadline), 1);
        EXPECT_EQ(reports.WaitFor(2, kAfterwards), 1);
    }
}

TEST(ConfigWatch, OwnSaveIsNotReportedButTheNextEditIs) {
    Folder f;
    Reports reports;
    ConfigWatch watch(f.config, reports.Callback());
    ASSERT_TRUE(watch.OwnSave([&] { return SaveFileContents(f.config, "target = A|127.0.0.1\nx = 5\ny = 6\n"); }));
    EXPECT_EQ(ReadWholeFile(f.config).bytes, "target = A|127.0.0.1\nx = 5\ny = 6\n");
    EXPECT_EQ(reports.WaitFor(1, kAfterwards), 0);
    WriteBytes(f.config, "target = C|127.0.0.3\n");  // the watch still sees a user's edit
    EXPECT_EQ(reports.WaitFor(1, kDeadline), 1);
}

// A user's save just before the program's, both in one notification: the
// program's save reads the user's text in, and that text is still to be applied.
TEST(ConfigWatch, EditReadInByAnOwnSaveIsReported) {
    Folder f;
    Reports reports;
    ConfigWatch watch(f.config, reports.Callback());
    WriteBytes(f.config, "target = G|127.0.0.7\n");  // the user's, just before the program's
    ASSERT_TRUE(watch.OwnSave([&] {
        const FileRead read = ReadWholeFile(f.config);
        return read.status == ReadStatus::kOk && SaveFileContents(f.config, read.bytes + "x = 5\ny = 6\n");
    }));
    EXPECT_EQ(ReadWholeFile(f.config).bytes, "target = G|127.0.0.7\nx = 5\ny = 6\n");
    EXPECT_EQ(reports.WaitFor(1, kDeadline), 1);
    EXPECT_EQ(reports.WaitFor(2, kAfterwards), 1);
}

// The folder removed and made again with a new config.ini: the edit is
// reported without a reload from the tray. On Windows the removal makes the
// re-arm fail and the name stays taken while the watch's handle is open, so
// the watch must let go and open the new folder; Wine's watch survives the
// removal (the native loop test covers the failed re-arm).
TEST(ConfigWatch, FolderRemovedAndMadeAgainIsWatchedAgain) {
    TempDir dir;
    const fs::path folder = dir.path() / "app";
    fs::create_directory(folder);
    const std::string config = (folder / "config.ini").string();
    WriteBytes(config, "target = A|127.0.0.1\n");
    Reports reports;
    ConfigWatch watch(config, reports.Callback());
    ASSERT_TRUE(watch.Watching());
    fs::remove_all(folder);
    std::error_code error;
    for (int i = 0; i < 100 && !fs::create_directory(folder, error); ++i) Sleep(20);
    ASSERT_TRUE(fs::is_directory(folder));
    WriteBytes(config, "target = H|127.0.0.8|80\n");
    EXPECT_EQ(reports.WaitFor(1, kDeadline), 1);
    EXPECT_TRUE(watch.Watching());
    WriteBytes(config, "target = I|127.0.0.9\n");  // and the next edit too
    EXPECT_EQ(reports.WaitFor(2, kDeadline), 2);
}

// A folder that cannot be watched at the start (a network folder not up yet
// at logon) is opened once it is there, and its file's edits reported.
TEST(ConfigWatch, FolderMissingAtTheStartIsWatchedOnceMade) {
    TempDir dir;
    const fs::path folder = dir.path() / "share";
    const std::string config = (folder / "config.ini").string();
    Reports reports;
    ConfigWatch watch(config, reports.Callback());
    EXPECT_FALSE(watch.Watching());
    fs::create_directory(folder);
    WriteBytes(config, "target = J|127.0.0.10\n");
    EXPECT_EQ(reports.WaitFor(1, kDeadline), 1);
    EXPECT_TRUE(watch.Watching());
    WriteBytes(config, "target = K|127.0.0.11|60\n");
    EXPECT_EQ(reports.WaitFor(2, kDeadline), 2);
}

// An editor's safe save: the new text into a file of its own, the old file
// deleted, the new one renamed into its place.
TEST(ConfigWatch, EditorsDeleteAndRenameIsReported) {
    Folder f;
    Reports reports;
    ConfigWatch watch(f.config, reports.Callback());
    const std::string fresh = f.dir.File("config.ini.new");
    WriteBytes(fresh, "target = D|127.0.0.4\n");
    ASSERT_TRUE(fs::remove(f.config));
    fs::rename(fresh, f.config);
    EXPECT_EQ(reports.WaitFor(1, kDeadline), 1);
    EXPECT_LE(reports.WaitFor(3, kAfterwards), 2);
}

// The file at the end of the link changes in its own folder; the link's folder sees nothing.
TEST(ConfigWatch, ChangeOfALinksFileIsReported) {
    TempDir dir;
    fs::create_directory(dir.path() / "app");
    fs::create_directory(dir.path() / "synced");
    const fs::path file = dir.path() / "synced" / "config.ini";
    const fs::path link = dir.path() / "app" / "config.ini";
    WriteBytes(file, "target = A|127.0.0.1\n");
    if (!test::MakeSymbolicLink(link, file)) GTEST_SKIP() << "no symbolic link could be made here";
    {
        Reports reports;
        ConfigWatch watch(link.string(), reports.Callback());
        ASSERT_TRUE(watch.Watching());
        WriteBytes(file, "target = E|127.0.0.5|70\n");
        EXPECT_EQ(reports.WaitFor(1, kDeadline), 1);
    }
    fs::remove(link);
}

// The thread sleeps on its events, idle or with a change waiting for its quiet
// half second, and the end wakes it at once.
TEST(ConfigWatch, StopsPromptlyAndReportsNothingAfterwards) {
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "change pending" : "idle");
        Folder f;
        Reports reports;
        std::chrono::steady_clock::time_point stopping;
        {
            ConfigWatch watch(f.config, reports.Callback());
            ASSERT_TRUE(watch.Watching());
            if (pending) WriteBytes(f.config, "target = F|127.0.0.6\n");
            Sleep(100);
            stopping = std::chrono::steady_clock::now();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, milliseconds(1500));
        EXPECT_EQ(reports.WaitFor(1, milliseconds(1000)), 0);
    }
}

}  // namespace
}  // namespace morvane
