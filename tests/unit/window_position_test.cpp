// Rewriting the position lines of config.ini, and replacing the file safely.
#include "config/window_position.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/config_file.h"
#include "test_support.h"

namespace morvane {
namespace {

using test::Fixture;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(WindowPosition, LineRewriting) {
    struct Case {
        const char* name;
        std::string input;
        int32_t x;
        int32_t y;
        std::string expected;
    } cases[] = {
        {"spaced", "a\nx = 1\ny = 2\nb\n", 300, 200, "a\nx = 300\ny = 200\nb\n"},
        {"unspaced", "x=1\ny=2\n", 5, 6, "x = 5\ny = 6\n"},
        {"negative", "x = 1\ny = 2\n", -1920, 15, "x = -1920\ny = 15\n"},
        {"indented with comment", "  \tx = 1 # left edge\ny = 2\n", 7, 8, "x = 7\ny = 8\n"},
        {"duplicates", "x = 1\nx=2\ny = 3\n", 9, 10, "x = 9\nx = 9\ny = 10\n"},
        {"empty value", "x =\ny=\n", 1, 2, "x = 1\ny = 2\n"},
        {"none", "target = A|h\n", 1, 2, "target = A|h\nx = 1\ny = 2\n"},
        {"only y", "y = 0\n", 1, 2, "y = 2\nx = 1\n"},
        {"no final LF", "a\nx = 1", 3, 4, "a\nx = 3\ny = 4\n"},
        {"no final LF, none", "keep", 3, 4, "keep\nx = 3\ny = 4\n"},
        {"CRLF", "a\r\nx = 1\r\ny = 2\r\nb\r\n", 3, 4, "a\nx = 3\ny = 4\nb\n"},
        {"inner CR stays", "a\rb\r\nx=1\ny=1\n", 3, 4, "a\rb\nx = 3\ny = 4\n"},
        {"empty lines keep place", "\n\nx = 1\n\ny = 1\n\n", 3, 4, "\n\nx = 3\n\ny = 4\n\n"},
        {"two blanks before =", "x  = 1\ny\t= 1\n", 3, 4, "x  = 1\ny\t= 1\nx = 3\ny = 4\n"},
        {"commented out", "# x = 1\n", 3, 4, "# x = 1\nx = 3\ny = 4\n"},
        {"BOM on first line", "\xEF\xBB\xBFx = 1\ny = 1\n", 3, 4, "\xEF\xBB\xBFx = 1\ny = 4\nx = 3\n"},
        {"other keys starting with x", "xmas = 1\nx_pos=2\n", 3, 4, "xmas = 1\nx_pos=2\nx = 3\ny = 4\n"},
        {"empty file", "", 3, 4, "x = 3\ny = 4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RewritePositionLines(c.input, c.x, c.y), c.expected);
    }
}

TEST(WindowPosition, DefaultFileChangesOnlyItsPositionLines) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    const std::string before = ReadBytes(Fixture("default_config.ini"));
    WriteBytes(path, before);
    SaveWindowPosition(path, 300, 200);
    std::string expected = before;
    expected.replace(expected.find("x = 80\ny = 80"), 13, "x = 300\ny = 200");
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    const Settings s = LoadSettings(path);
    EXPECT_EQ(s.x, 300);
    EXPECT_EQ(s.y, 200);
    EXPECT_EQ(s.targets.size(), 3u);
}

TEST(WindowPosition, NoFileCreatesTheTwoLines) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    SaveWindowPosition(path, -5, 6);
    EXPECT_EQ(ReadBytes(path), "x = -5\ny = 6\n");
    // The next start finds a file, so no default file is written.
    const Settings s = LoadSettings(path);
    EXPECT_EQ(ReadBytes(path), "x = -5\ny = 6\n");
    EXPECT_EQ(s.x, -5);
    EXPECT_EQ(s.targets.size(), 2u);
}

TEST(WindowPosition, UnwritableTemporaryLeavesTheOldFileIntact) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    WriteBytes(path, "x = 1\ny = 2\ntarget = A|h\n");
    std::filesystem::create_directory(path + ".tmp");  // nothing can be written there
    SaveWindowPosition(path, 300, 200);
    EXPECT_EQ(ReadBytes(path), "x = 1\ny = 2\ntarget = A|h\n");
    EXPECT_TRUE(std::filesystem::is_directory(path + ".tmp"));
}

TEST(WindowPosition, StaleTemporaryFileIsReplacedAndRemoved) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    WriteBytes(path, "x = 1\n");
    WriteBytes(path + ".tmp", "left over from a crash, much longer than the new content");
    SaveWindowPosition(path, 2, 3);
    EXPECT_EQ(ReadBytes(path), "x = 2\ny = 3\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(WindowPosition, UnreadableFileIsLeftAlone) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    std::filesystem::create_directory(path);
    SaveWindowPosition(path, 1, 2);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::is_empty(path));
}

}  // namespace
}  // namespace morvane
