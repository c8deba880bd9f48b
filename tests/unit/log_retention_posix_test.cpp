// log_keep_days on a real POSIX file system: real symbolic links (a day-file
// name and a page name pointing outside, a linked label folder) lose at most
// their own name, their targets and everything foreign stay byte for byte.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "log/log_retention.h"
#include "log_retention_tree.h"
#include "test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

bool MakePosixLink(const fs::path& link, const fs::path& target) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    return !error;
}

TEST(LogRetentionPosix, DeletesOldDaysAndNeverThroughALink) {
    test::TempDir dir;
    ASSERT_TRUE(test::BuildLogTree(dir.path(), MakePosixLink));
    const fs::path logs = dir.path() / "logs";
    // A pipe named like an old day is no file of the program's.
    ASSERT_EQ(::mkfifo((logs / "C/2024-03-01.csv").c_str(), 0644), 0);
    std::set<std::string> kept = test::kTreeKept;
    kept.insert("C/2024-03-01.csv");

    CleanLogFolder(logs.string(), test::kTreeToday, test::kTreeKeepDays);

    EXPECT_EQ(test::RemainingNames(logs), kept);
    test::ExpectForeignIntact(dir.path());
    EXPECT_TRUE(fs::is_symlink(logs / "E"));
}

TEST(LogRetentionPosix, ALogFolderThatIsALinkIsCleanedWhereItLeads) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "real/A");
    test::WriteBytes(dir.path() / "real/A/2024-03-01.csv", test::kOwnDay);
    test::WriteBytes(dir.path() / "real/A/2024-03-10.csv", "today\n");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "logs");

    CleanLogFolder((dir.path() / "logs").string(), test::kTreeToday, test::kTreeKeepDays);

    EXPECT_FALSE(fs::exists(dir.path() / "real/A/2024-03-01.csv"));
    EXPECT_EQ(test::ReadBytes(dir.path() / "real/A/2024-03-10.csv"), "today\n");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "logs"));
}

}  // namespace
}  // namespace morvane
