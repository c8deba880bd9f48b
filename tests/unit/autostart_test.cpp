// Which Run entry commands start this executable, that the command the
// program writes is one of them, and which paths are too long to start.
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf.h"

namespace morvane {
namespace {

constexpr const char* kExe = "C:\\Program Files\\Morvane\\morvane.exe";

TEST(Autostart, CommandsThatStartThisExecutable) {
    struct Case {
        std::string command;
        bool starts;
    };
    const Case cases[] = {
        {"\"C:\\Program Files\\Morvane\\morvane.exe\"", true},
        {"\"c:\\program files\\MORVANE\\Morvane.EXE\"", true},  // letter case aside
        {"  \"C:\\Program Files\\Morvane\\morvane.exe\"\t", true},
        {"\"C:\\Program Files\\Morvane\\morvane.exe\" --minimized", true},
        {"C:\\Program Files\\Morvane\\morvane.exe", true},  // bare, as a user may type it
        {"C:\\Program Files\\Morvane\\morvane.exe /x", true},
        {"\"D:\\Tools\\Morvane\\morvane.exe\"", false},  // another copy
        {"\"C:\\Program Files\\Morvane\\morvane.exe.bak\"", false},
        {"\"C:\\Program Files\\Morvane\\morvane.ex\"", false},
        {"\"C:\\Program Files\\Morvane\\morvane.exe", false},  // quote never closed
        {"\"C:\\Program Files\\Morvane\\morvane.exe\"x", false},
        {"C:\\Program Files\\Morvane\\morvane.exex", false},
        {"C:\\Program Files\\Morvane", false},
        {"\"\"", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(CommandStartsExe(c.command, kExe), c.starts);
    }
}

TEST(Autostart, CaseIsIgnoredForAsciiLettersOnly) {
    // Beyond ASCII the bytes compare exactly: "\xC3\x89" and "\xC3\xA9" (É, é) stay apart.
    EXPECT_TRUE(CommandStartsExe("\"D:\\\xE6\xB5\x8B\xE8\xAF\x95-\xF0\x9F\x98\x80\\MORVANE.exe\"",
                                 "D:\\\xE6\xB5\x8B\xE8\xAF\x95-\xF0\x9F\x98\x80\\morvane.exe"));
    EXPECT_FALSE(CommandStartsExe("\"D:\\\xC3\x89t\xC3\xA9\\morvane.exe\"", "D:\\\xC3\xA9t\xC3\xA9\\morvane.exe"));
}

TEST(Autostart, WrittenCommandIsQuotedAndStartsThePath) {
    for (const std::string& path : {std::string(kExe), std::string("D:\\\xF0\x9F\x98\x80 x\\morvane.exe")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(AutostartCommand(path), "\"" + path + "\"");
        EXPECT_TRUE(CommandStartsExe(AutostartCommand(path), path));
        EXPECT_FALSE(CommandStartsExe(AutostartCommand(path), path + "x"));
    }
    EXPECT_FALSE(CommandStartsExe("\"\"", ""));  // an empty path names nothing
}

// An executable's path of exactly `units` UTF-16 units, in a folder named by
// `unit` repeated (one or two UTF-16 units each), an "a" making up the rest.
std::string PathOfUnits(size_t units, const std::string& unit = "a", size_t unit_size = 1) {
    const std::string head = "C:\\";
    const std::string tail = "\\morvane.exe";
    std::string path = head;
    size_t n = head.size() + tail.size();
    for (; n + unit_size <= units; n += unit_size) path += unit;
    for (; n < units; ++n) path += 'a';
    return path + tail;
}

// The Run value is the quoted path: 2 units more than the path, and the
// system starts at most 260. So a path of 258 units starts, 259 does not.
TEST(Autostart, PathsPast258UnitsAreRefusedAndTurningOffAlwaysWorks) {
    const std::string kHan = "\xE6\xB7\xB1";      // 深: 3 bytes, 1 unit
    const std::string kEmoji = "\xF0\x9F\x93\x81";  // 📁: 4 bytes, 2 units
    struct Case {
        size_t units;  // of the path; the value has 2 more
        bool fits;
        std::string path;
    };
    const Case cases[] = {
        {257, true, PathOfUnits(257)},
        {258, true, PathOfUnits(258)},
        {259, false, PathOfUnits(259)},
        {260, false, PathOfUnits(260)},
        {261, false, PathOfUnits(261)},
        {32000, false, PathOfUnits(32000)},
        {258, true, PathOfUnits(258, kHan)},  // characters count, not bytes
        {259, false, PathOfUnits(259, kHan)},
        {258, true, PathOfUnits(258, kEmoji, 2)},  // a pair of surrogates counts twice
        {259, false, PathOfUnits(259, kEmoji, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.units << " units, " << c.path.size() << " bytes");
        ASSERT_EQ(Utf8ToUtf16(c.path).size(), c.units);  // the table is what it says
        EXPECT_EQ(RunCommandFits(AutostartCommand(c.path)), c.fits);
        EXPECT_EQ(ChooseAutostart(false, c.path), c.fits ? AutostartStep::kTurnOn : AutostartStep::kRefuseTooLong);
        EXPECT_EQ(ChooseAutostart(true, c.path), AutostartStep::kTurnOff);
    }
}

}  // namespace
}  // namespace morvane
