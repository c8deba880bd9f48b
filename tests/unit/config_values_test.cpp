// Writing chosen key = value lines into config.ini (the notification switch's
// `alert` line above all), and the switch that holds a choice a file refused.
#include "config/config_values.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/alert_switch.h"
#include "config/config_file.h"
#include "config_save_support.h"
#include "test_support.h"
#ifndef _WIN32
#include "write_only_posix.h"
#endif

namespace morvane {
namespace {

using test::Ascii16;
using test::Fixture;
using test::Names;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

const ConfigValues kOff = {{"alert", "off"}};
const ConfigValues kOn = {{"alert", "on"}};

std::string Utf16File(const std::string& ascii, bool little_endian) {
    return (little_endian ? "\xFF\xFE" : "\xFE\xFF") + Ascii16(ascii, little_endian);
}

TEST(ConfigValues, LineRewriting) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string input;
        ConfigValues values;
        std::string expected;
    } cases[] = {
        {"no alert line", "x = 1\ntarget = A|h\n", kOff, "x = 1\ntarget = A|h\nalert = off\n"},
        {"one line", "alert = on\nx = 1\n", kOff, "alert = off\nx = 1\n"},
        {"unspaced, indented, with comment", " \talert=no # quiet\n", kOn, "alert = on\n"},
        {"duplicates all rewritten", "alert = off\nx = 1\nalert=on\n", kOff, "alert = off\nx = 1\nalert = off\n"},
        {"commented out", "# alert = off\n", kOn, "# alert = off\nalert = on\n"},
        {"alert= inside a target's value", "target = alert=off|127.0.0.1\ntarget = B|127.0.0.2 # alert = off\n", kOn,
         "target = alert=off|127.0.0.1\ntarget = B|127.0.0.2 # alert = off\nalert = on\n"},
        {"other keys starting with alert", "alert_lost = 5\nalerts = on\n", kOff,
         "alert_lost = 5\nalerts = on\nalert = off\n"},
        {"last line without end", "x = 1\ntarget = A|h", kOff, "x = 1\ntarget = A|h\nalert = off\n"},
        {"last line is alert, without end", "x = 1\nalert = on", kOff, "x = 1\nalert = off"},
        {"CRLF", "a\r\nalert = on\r\nb\r\n", kOff, "a\r\nalert = off\r\nb\r\n"},
        {"CRLF, none, no end", "a\r\nb", kOff, "a\r\nb\r\nalert = off\r\n"},
        {"CR only", "a\rb\r", kOff, "a\rb\ralert = off\r"},
        {"mixed ends: the first one is added", "a\r\nb\nc", kOff, "a\r\nb\nc\r\nalert = off\r\n"},
        {"empty lines keep place", "\n\nalert = off\n\n", kOn, "\n\nalert = on\n\n"},
        {"empty file", "", kOff, "alert = off\n"},
        {"BOM on first line", bom + "alert = on\r\nx = 1\r\n", kOff, bom + "alert = off\r\nx = 1\r\n"},
        {"BOM on a later line", "x = 1\n" + bom + "alert\t= 0\n", kOn, "x = 1\n" + bom + "alert = on\n"},
        {"several keys: missing ones in the given order", "y = 1\n", {{"x", "3"}, {"alert", "off"}, {"y", "4"}},
         "y = 4\nx = 3\nalert = off\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = RewriteConfigValues(c.input, c.values);
        EXPECT_EQ(out, c.expected);
        // Whatever the file held, the next reload reads the switch just saved.
        for (const auto& [key, value] : c.values) {
            if (key == "alert") {
                EXPECT_EQ(ParseSettings(out).alert.enabled, value == "on");
            }
        }
        // UTF-16 files in either byte order get the same lines, in UTF-16.
        if (c.input.find(bom) != std::string::npos) continue;
        for (const bool le : {true, false}) {
            EXPECT_EQ(RewriteConfigValuesInFile(Utf16File(c.input, le), c.values), Utf16File(c.expected, le))
                << (le ? "UTF-16 LE" : "UTF-16 BE");
        }
    }
}

// Real files saved by editors in their own encodings and line ends: the
// switch adds one line and then changes only that line, nothing else.
TEST(ConfigValues, EditorsFilesGetOneAlertLine) {
    struct Case {
        const char* fixture;
        int width;  // bytes per ASCII character: 1, or 2 for UTF-16
        bool little_endian;
        std::string line_end;  // the file's first line end
        bool ended;            // whether its last line has its end
    } cases[] = {
        {"default_config.ini", 1, true, "\n", true},   {"cr_only.ini", 1, true, "\r", true},
        {"bom_crlf.ini", 1, true, "\r\n", false},      {"utf16le_bom.ini", 2, true, "\r\n", true},
        {"utf16be_bom.ini", 2, false, "\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const std::string path = dir.File("config.ini");
        const std::string before = ReadBytes(Fixture(c.fixture));
        ASSERT_FALSE(before.empty());
        WriteBytes(path, before);
        const auto text = [&](const std::string& ascii) { return c.width == 1 ? ascii : Ascii16(ascii, c.little_endian); };
        const std::string added = c.ended ? "" : c.line_end;
        for (const bool on : {false, true}) {
            EXPECT_TRUE(SaveAlertSwitch(path, on));
            EXPECT_EQ(ReadBytes(path), before + text(added + (on ? "alert = on" : "alert = off") + c.line_end));
            EXPECT_EQ(LoadSettings(path).alert.enabled, on);
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"config.ini"});
        }
    }
}

// Files the writer must not touch: each is left byte for byte, and the save
// says it did not happen.
TEST(ConfigValues, FilesLeftAloneReturnFalse) {
    namespace fs = std::filesystem;
    const std::string text = "target = Mine|127.0.0.1\nalert = on\n";
    enum Kind { kReadOnly, kMissing, kUndecodable, kFolder };
    struct Case {
        const char* name;
        Kind kind;
    } cases[] = {{"read-only", kReadOnly}, {"missing", kMissing}, {"undecodable", kUndecodable}, {"folder", kFolder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("config.ini");
        // UTF-16 of odd length: no lossless way back to the same bytes.
        const std::string bytes = c.kind == kUndecodable ? "\xFF\xFE" + Ascii16(text, true) + "x" : text;
        if (c.kind == kFolder) {
            fs::create_directory(path);
        } else if (c.kind != kMissing) {
            WriteBytes(path, bytes);
        }
        if (c.kind == kReadOnly) {
            // No write bit at all: also what the read-only attribute reads as on Windows.
            fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        }
        EXPECT_FALSE(SaveAlertSwitch(path, false));
        if (c.kind == kReadOnly) {
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
            fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        }
        if (c.kind == kMissing) {
            EXPECT_TRUE(fs::is_empty(dir.path()));
        } else if (c.kind == kFolder) {
            EXPECT_TRUE(fs::is_empty(path));
        } else {
            EXPECT_EQ(ReadBytes(path), bytes);
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"config.ini"});
        }
    }
}

// The position save still makes a missing file; the switch alone never does.
TEST(ConfigValues, OnlyAskedForMissingFileIsCreated) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    EXPECT_FALSE(SaveConfigValues(path, kOff));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(SaveConfigValues(path, kOff, IfMissing::kCreate));
    EXPECT_EQ(ReadBytes(path), "alert = off\n");
}

#ifndef _WIN32
// A file that may be written but not read is never replaced by a guess.
TEST(ConfigValues, WriteOnlyFileIsLeftAlone) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    const std::string mine = "target = Mine|127.0.0.1\nalert = on\n";
    EXPECT_TRUE(test::WithWriteOnlyFile(path, mine, [&] { return !SaveAlertSwitch(path, false); }));
    EXPECT_EQ(ReadBytes(path), mine);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"config.ini"});
}
#endif

TEST(AlertSwitch, HoldsARefusedChoiceUntilTheFileChanges) {
    // A menu choice (`chosen`, with the file's value right after its save) or,
    // without one, a reload that reads `file`; then what is in force.
    struct Step {
        std::optional<bool> chosen;
        bool file;
        bool expected;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"never chosen: the file decides", {{{}, true, true}, {{}, false, false}}},
        {"saved, then the user edits the file", {{false, false, false}, {{}, false, false}, {{}, true, true}}},
        {"refused off holds over reloads", {{false, true, false}, {{}, true, false}, {{}, true, false}}},
        {"refused off, then the file's own value changes",
         {{false, true, false}, {{}, false, false}, {{}, true, true}}},
        {"refused on holds too", {{true, false, true}, {{}, false, true}, {{}, true, true}, {{}, false, false}}},
        {"switched twice, both refused", {{false, true, false}, {true, true, true}, {{}, true, true}, {{}, false, false}}},
        {"refused, then saved", {{false, true, false}, {true, true, true}, {false, false, false}, {{}, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertSwitch sw;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.chosen) sw.Set(*s.chosen, s.file);
            EXPECT_EQ(sw.Effective(s.file), s.expected) << "step " << i;
        }
    }
}

// The switch against a real read-only file: the save is refused, the choice
// holds over reloads, and the user's own edit of the file wins afterwards.
TEST(AlertSwitch, ReadOnlyFileThenTheUsersEdit) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string path = dir.File("config.ini");
    WriteBytes(path, "alert = on\n");
    const auto writable = [&](bool yes) {
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        yes ? fs::perm_options::add : fs::perm_options::remove);
    };
    writable(false);
    AlertSwitch sw;
    EXPECT_FALSE(SaveAlertSwitch(path, false));
    sw.Set(false, LoadSettings(path).alert.enabled);
    EXPECT_FALSE(sw.Effective(LoadSettings(path).alert.enabled));
    EXPECT_FALSE(sw.Effective(LoadSettings(path).alert.enabled));
    writable(true);
    WriteBytes(path, "alert = off\n");
    EXPECT_FALSE(sw.Effective(LoadSettings(path).alert.enabled));
    WriteBytes(path, "alert = on\n");
    EXPECT_TRUE(sw.Effective(LoadSettings(path).alert.enabled));
}

}  // namespace
}  // namespace morvane
