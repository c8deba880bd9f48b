// Which Run entry commands start this executable, and that the command the
// program writes is one of them.
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace morvane
