// The POSIX side of saving config.ini: what survives a save (mode, owner, the
// file itself when its folder takes no new file) and what a failed save leaves.
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"
#include "write_only_posix.h"

namespace morvane {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

using test::kNobody;

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

TEST(FileIoPosix, ReadingStopsWorthlessOnAFailedRead) {
    std::string bytes;
    int calls = 0;
    const auto fails_second_time = [&](char* buffer, size_t) -> long {
        if (++calls > 1) return -1;
        buffer[0] = 'x';
        return 1;
    };
    EXPECT_FALSE(ReadUntilEnd(fails_second_time, bytes));

    bytes.clear();
    calls = 0;
    const auto three_chunks = [&](char* buffer, size_t size) -> long {
        if (++calls > 3) return 0;
        std::string(size, static_cast<char>('0' + calls)).copy(buffer, size);
        return static_cast<long>(size);
    };
    EXPECT_TRUE(ReadUntilEnd(three_chunks, bytes));
    EXPECT_EQ(bytes.size(), 3 * 8192u);
    EXPECT_EQ(bytes.back(), '3');
}

TEST(FileIoPosix, SaveKeepsModeAndOwner) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    WriteBytes(path, "old\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    const ino_t old_inode = StatOf(path).st_ino;

    ASSERT_TRUE(SaveFileContents(path, "new\n"));
    const struct stat info = StatOf(path);
    EXPECT_NE(info.st_ino, old_inode);  // replaced in one step, not rewritten
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(info.st_uid, kNobody);
        EXPECT_EQ(info.st_gid, kNobody);
    }
    EXPECT_EQ(ReadBytes(path), "new\n");
}

// A disk that fills during the save: the old file stays whole and the
// temporary file goes. The file size limit makes writes fail as a full disk would.
TEST(FileIoPosix, FailedWriteLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    WriteBytes(path, "x = 1\ny = 2\ntarget = A|h\n");
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = SaveFileContents(path, "x = 300\ny = 200\ntarget = A|h\n");
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(path), "x = 1\ny = 2\ntarget = A|h\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A file the user may write in a folder where they may not create files (a
// shared or managed folder): the file is rewritten where it is.
TEST(FileIoPosix, FolderWithoutNewFilesGetsAnInPlaceRewrite) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    WriteBytes(path, "x = 1\ny = 2\ntarget = A|h\n");
    const ino_t old_inode = StatOf(path).st_ino;
    if (::geteuid() == 0) {
        // Root may create files anywhere: save as another user who owns the
        // file but not the folder.
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool ok = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
                            SaveFileContents(path, "x = 300\ny = 200\ntarget = A|h\n");
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
        EXPECT_TRUE(SaveFileContents(path, "x = 300\ny = 200\ntarget = A|h\n"));
        ::chmod(dir.path().c_str(), 0755);
    }
    EXPECT_EQ(ReadBytes(path), "x = 300\ny = 200\ntarget = A|h\n");
    EXPECT_EQ(StatOf(path).st_ino, old_inode);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace morvane
