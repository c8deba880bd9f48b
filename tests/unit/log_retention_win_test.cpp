// log_keep_days against the real Windows file system: links (under Wine,
// Unix links made by /bin/ln) lose at most their own name and their targets
// stay byte for byte; log folders with non-ASCII names, also past MAX_PATH,
// are cleaned too; a file another program holds without sharing delete stays.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "log/log_retention.h"
#include "log_retention_tree.h"
#include "platform/handle_win.h"
#include "platform/utf.h"
#include "symbolic_link_win.h"
#include "test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// The temporary folder, with the tree's links removed before the tree itself.
struct LinkedTree {
    test::TempDir dir;
    ~LinkedTree() { test::RemoveLinks(dir.path() / "logs"); }
};

std::string Utf8(const fs::path& path) {
    const std::wstring wide = path.wstring();
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

TEST(LogRetentionWin, DeletesOldDaysAndNeverThroughALink) {
    LinkedTree tree;
    if (!test::BuildLogTree(tree.dir.path(), test::MakeSymbolicLink)) {
        GTEST_SKIP() << "no symbolic link could be made here";
    }
    const fs::path logs = tree.dir.path() / "logs";

    CleanLogFolder(Utf8(logs), test::kTreeToday, test::kTreeKeepDays);

    std::set<std::string> kept = test::kTreeKept;
    if (test::RunningUnderWine()) {
        // Wine opens a link's target even when asked for the link itself, so
        // no link can be deleted as a name there: links named like old days stay.
        kept.insert({"D/", "D/2024-03-01.csv", "report-2024-03-02.html"});
    }
    EXPECT_EQ(test::RemainingNames(logs), kept);
    test::ExpectForeignIntact(tree.dir.path());
}

// An old day, an old day another program reads without sharing deleting, and
// today, in a folder `levels` deep under names in Chinese and beyond the BMP.
// Returns how many old days the clean-up could not check.
size_t CleanFolderWithHeldFile(const fs::path& base, int levels, bool old_day_goes) {
    fs::path logs = base;
    for (int i = 0; i < levels; ++i) logs /= fs::path(L"\u65e5\u5fd7-\U0001F600-" + std::wstring(40, L'x'));
    const std::wstring folder = L"\\\\?\\" + (logs / L"\u8def\u7531\u5668").wstring();
    EXPECT_TRUE(fs::create_directories(fs::path(folder)));
    for (const wchar_t* name : {L"2024-03-01.csv", L"2024-03-02.csv", L"2024-03-10.csv"}) {
        test::WriteBytes(fs::path(folder + L"\\" + name), test::kOwnDay);
    }
    const OwnedHandle held(CreateFileW((folder + L"\\2024-03-02.csv").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(held.Valid());

    const size_t unchecked = CleanLogFolder(Utf8(logs), test::kTreeToday, test::kTreeKeepDays);

    EXPECT_EQ(GetFileAttributesW((folder + L"\\2024-03-01.csv").c_str()) == INVALID_FILE_ATTRIBUTES, old_day_goes);
    EXPECT_NE(GetFileAttributesW((folder + L"\\2024-03-02.csv").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW((folder + L"\\2024-03-10.csv").c_str()), INVALID_FILE_ATTRIBUTES);
    return unchecked;
}

TEST(LogRetentionWin, NonAsciiNamesAndAFileHeldOpen) {
    test::TempDir dir;
    EXPECT_EQ(CleanFolderWithHeldFile(dir.path(), 1, true), 0u);  // the held day is busy, not unchecked
}

TEST(LogRetentionWin, PathsPastMaxPath) {
    test::TempDir dir;
    if (test::RunningUnderWine()) {
        // Wine's GetFinalPathNameByHandleW fails past MAX_PATH (ERROR_MORE_DATA)
        // under either naming, and without a handle's name no link can be told
        // from its target: the old day stays and is counted, for the notice.
        EXPECT_EQ(CleanFolderWithHeldFile(dir.path(), 6, false), 1u);
        return;
    }
    EXPECT_EQ(CleanFolderWithHeldFile(dir.path(), 6, true), 0u);
}

}  // namespace
}  // namespace morvane
