// Rewriting the position lines of config.ini, and replacing the file safely.
#include "config/window_position.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

// Each row gives a whole file, a position and the exact bytes wanted back. Together they fix the
// rules: a line the reader takes as x or y is replaced whole, so its indentation and trailing
// comment go, while a byte order mark before it and its own line end stay. A key with no line is
// appended, after a line end if the last line lacks one. So "y = 0\n" with 1, 2 becomes "y = 2\nx
// = 1\n".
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
        {"no final LF, both there", "x = 1\ny = 2", 3, 4, "x = 3\ny = 4"},
        {"CRLF", "a\r\nx = 1\r\ny = 2\r\nb\r\n", 3, 4, "a\r\nx = 3\r\ny = 4\r\nb\r\n"},
        {"CRLF, none", "a\r\nb", 3, 4, "a\r\nb\r\nx = 3\r\ny = 4\r\n"},
        {"lone CR", "a\rx = 1\ry = 2\rb\r", 3, 4, "a\rx = 3\ry = 4\rb\r"},
        {"lone CR, y missing", "x=1\rt = A|h\r", 3, 4, "x = 3\rt = A|h\ry = 4\r"},
        {"mixed ends kept", "x=1\r\ny=1\nz\r", 3, 4, "x = 3\r\ny = 4\nz\r"},
        {"a lone CR ends a line", "a\rb\r\nx=1\ny=1\n", 3, 4, "a\rb\r\nx = 3\ny = 4\n"},
        {"CR CR LF", "x = 1\r\r\ny = 2\r\r\n", 3, 4, "x = 3\r\r\ny = 4\r\r\n"},
        {"empty lines keep place", "\n\nx = 1\n\ny = 1\n\n", 3, 4, "\n\nx = 3\n\ny = 4\n\n"},
        {"two blanks or a tab before =", "x  = 1\ny\t= 1\n", 3, 4, "x = 3\ny = 4\n"},
        {"a later line the reader takes", "x = 1\nx  = 2\ny = 3\n", -123, 456, "x = -123\nx = -123\ny = 456\n"},
        {"BOM on a later line", "y = 1\n\xEF\xBB\xBFx\t= 2\n", 3, 4, "y = 4\n\xEF\xBB\xBFx = 3\n"},
        {"commented out", "# x = 1\n", 3, 4, "# x = 1\nx = 3\ny = 4\n"},
        {"BOM on first line", "\xEF\xBB\xBFx = 1\ny = 1\n", 3, 4, "\xEF\xBB\xBFx = 3\ny = 4\n"},
        {"comment before =", "x # = 1\n", 3, 4, "x # = 1\nx = 3\ny = 4\n"},
        {"other keys starting with x", "xmas = 1\nx_pos=2\n", 3, 4, "xmas = 1\nx_pos=2\nx = 3\ny = 4\n"},
        {"empty file", "", 3, 4, "x = 3\ny = 4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This works on a string in memory, so these cases need no folder or file.
        const std::string out = RewritePositionLines(c.input, c.x, c.y);
        EXPECT_EQ(out, c.expected);
        // Whatever the file held, the next start reads the position just saved.
        const Settings read = ParseSettings(out);
        // Reading back matters most for duplicates: "x = 1\nx=2\ny = 3\n" saved with 9, 10 has 9
        // on both x lines, so the result does not depend on which one the reader prefers.
        EXPECT_EQ(read.x, c.x);
        EXPECT_EQ(read.y, c.y);
    }
}

TEST(WindowPosition, DefaultFileChangesOnlyItsPositionLines) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    const std::string before = ReadBytes(Fixture("default_config.ini"));
    WriteBytes(path, before);
    SaveWindowPosition(path, 300, 200);
    std::string expected = before;
    // 13 is the length of the searched text: six characters, a line feed and six more. The fixture
    // must hold the two lines next to each other in this form; otherwise find gives npos and
    // replace throws, which fails the test.
    expected.replace(expected.find("x = 80\ny = 80"), 13, "x = 300\ny = 200");
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    const Settings s = LoadSettings(path);
    EXPECT_EQ(s.x, 300);
    EXPECT_EQ(s.y, 200);
    // The targets stand outside the position lines, so their count shows that the saved file still
    // parses as a whole.
    EXPECT_EQ(s.targets.size(), 3u);
}

// With no file there is nothing to keep, so the save writes the two position lines alone, x first.
TEST(WindowPosition, NoFileCreatesTheTwoLines) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    SaveWindowPosition(path, -5, 6);
    EXPECT_EQ(ReadBytes(path), "x = -5\ny = 6\n");
    // The next start finds a file, so no default file is written.
    const Settings s = LoadSettings(path);
    // The bytes are compared again after loading, because LoadSettings itself could have written
    // to the path.
    EXPECT_EQ(ReadBytes(path), "x = -5\ny = 6\n");
    EXPECT_EQ(s.x, -5);
    // The file has no target line, so these two entries come from the loader and not from the
    // file.
    EXPECT_EQ(s.targets.size(), 2u);
}

// Only the first match is replaced, so `from` has to be specific enough that nothing earlier in
// the text contains it.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // ASSERT_NE needs a function returning void and leaves only this helper, not the calling test.
    // It also keeps npos away from replace, which would throw.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Files saved by other editors come back in their own encoding and line ends
// with nothing changed but the two numbers.
TEST(WindowPosition, EditorsFilesKeepEveryOtherByte) {
    struct Case {
        const char* fixture;
        int width;  // bytes per ASCII character: 1, or 2 for UTF-16
        // Has no effect when width is 1.
        bool little_endian;
    } cases[] = {{"cr_only.ini", 1, true}, {"utf16le_bom.ini", 2, true}, {"utf16be_bom.ini", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const std::string path = dir.File("config.ini");
        const std::string before = ReadBytes(Fixture(c.fixture));
        WriteBytes(path, before);
        SaveWindowPosition(path, -1200, 45);
        // Puts the searched and the replacing text into the fixture's own encoding, so that the
        // comparison can be made on raw bytes without decoding the file.
        const auto text = [&](const std::string& ascii) { return c.width == 1 ? ascii : Ascii16(ascii, c.little_endian); };
        std::string expected = before;
        // The lengths differ on purpose of the check: x grows by two characters and y shrinks by
        // one, so the file ends up one byte longer, or two in UTF-16, and everything behind the
        // numbers has to move intact.
        ReplaceOnce(expected, text("x = 640"), text("x = -1200"));
        ReplaceOnce(expected, text("y = 360"), text("y = 45"));
        EXPECT_EQ(ReadBytes(path), expected);
        // An exact listing also catches a leftover temporary file under whatever name.
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"config.ini"});
        const Settings s = LoadSettings(path);
        EXPECT_EQ(s.x, -1200);
        EXPECT_EQ(s.targets.size(), 3u);
    }
}

TEST(WindowPosition, FilesThatCannotBeDecodedAreNeverWritten) {
    // The lengths are given because the bytes contain zeros, at which a plain C string would end.
    // The literals are split before "1" since "\01" would be read as one octal escape.
    const std::string cases[] = {
        std::string("\xFF\xFEx\0 \0=\0 \0" "1\0\n", 13),         // UTF-16 of odd length
        std::string("\xFF\xFE\x3D\xD8x\0 \0=\0 \0" "1\0\n\0", 16),  // an unpaired surrogate
        std::string("x\0 \0=\0 \0" "1\0\n\0", 12),                  // UTF-16 without its mark
    };
    for (const std::string& bytes : cases) {
        // PrintToString escapes the zero and non-ASCII bytes, so the trace stays legible.
        SCOPED_TRACE(testing::PrintToString(bytes));
        TempDir dir;
        const std::string path = dir.File("config.ini");
        WriteBytes(path, bytes);
        SaveWindowPosition(path, 300, 200);
        EXPECT_EQ(ReadBytes(path), bytes);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"config.ini"});
    }
}

// Whatever lies at the name a careless save would use for its temporary file
// (left by a crash, or planted as a link to another file) stays untouched.
TEST(WindowPosition, PlantedTemporaryNamesAreLeftAlone) {
    // The plain file comes first, so it has been checked even where links cannot be made:
    // GTEST_SKIP below leaves the whole test, not just this round.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "file");
        TempDir dir;
        const std::string path = dir.File("config.ini");
        WriteBytes(path, "x = 1\ny = 2\ntarget = A|h\n");
        WriteBytes(dir.File("victim.txt"), "someone else's file\n");
        if (link) {
            std::error_code error;
            std::filesystem::create_symlink(dir.File("victim.txt"), path + ".tmp", error);
            if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
        } else {
            WriteBytes(path + ".tmp", "left over from a crash\n");
        }
        SaveWindowPosition(path, 300, 200);
        EXPECT_EQ(ReadBytes(path), "x = 300\ny = 200\ntarget = A|h\n");
        EXPECT_EQ(ReadBytes(dir.File("victim.txt")), "someone else's file\n");
        // is_symlink looks at the name itself without following it, so it must be true in the link
        // round and false in the other.
        EXPECT_EQ(std::filesystem::is_symlink(path + ".tmp"), link);
        if (!link) {
            // In the link round this path would lead to victim.txt, which is compared above.
            EXPECT_EQ(ReadBytes(path + ".tmp"), "left over from a crash\n");
        }
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"config.ini", "config.ini.tmp", "victim.txt"}));
    }
}

// A config.ini kept elsewhere and linked beside the executable stays linked:
// the file at the end of the chain gets the position, in its own folder.
TEST(WindowPosition, LinkedConfigStaysALink) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "real");
    std::filesystem::create_directories(dir.path() / "app");
    const std::string real = dir.File("real/config.ini");
    const std::string link = dir.File("app/config.ini");
    WriteBytes(real, "x = 1\ny = 2\ntarget = A|h\n");
    std::error_code error;
    std::filesystem::create_symlink("../real/middle.ini", link, error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    // A relative link counts from the folder that holds it. Taken from app instead, "config.ini"
    // would name the first link again. The throwing overload will do here, as the first link has
    // shown that links work.
    std::filesystem::create_symlink("config.ini", dir.path() / "real/middle.ini");

    SaveWindowPosition(link, 300, 200);
    // Renaming a new file over the link would leave a plain file here and the real one unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "real/middle.ini"));
    EXPECT_EQ(ReadBytes(real), "x = 300\ny = 200\ntarget = A|h\n");
    EXPECT_EQ(Names(dir.path() / "real"), (std::vector<std::string>{"config.ini", "middle.ini"}));
    EXPECT_EQ(Names(dir.path() / "app"), std::vector<std::string>{"config.ini"});

    // A link to nothing is not a file to create.
    const std::string dangling = dir.File("app/dangling.ini");
    std::filesystem::create_symlink("../real/none.ini", dangling);
    SaveWindowPosition(dangling, 3, 4);
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    // exists follows links, so the missing target is asked for by its own path.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "real/none.ini"));
}

// On POSIX, replacing a file by rename needs write permission on the folder, not on the file, so
// the missing write bits alone would not stop such a save.
TEST(WindowPosition, ReadOnlyFileIsLeftExactlyAsItWas) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    WriteBytes(path, "x = 1\ny = 2\n");
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const fs::perms before = fs::status(path).permissions();
    SaveWindowPosition(path, 300, 200);
    // Compared before the next line gives the owner write permission back.
    EXPECT_EQ(fs::status(path).permissions(), before);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(ReadBytes(path), "x = 1\ny = 2\n");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"config.ini"});
}

// A folder at the file's path stands for something that exists but cannot be read as a file.
TEST(WindowPosition, UnreadableFileIsLeftAlone) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    std::filesystem::create_directory(path);
    SaveWindowPosition(path, 1, 2);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::is_empty(path));
}

#ifndef _WIN32
// The position writer never rewrites a file it could not read, even when the
// replacement itself would succeed.
TEST(WindowPosition, WriteOnlyFileIsLeftAlone) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    const std::string mine = "target = Mine|127.0.0.1\nx = 5\ny = 6\n";
    // The result tells only that the set-up worked and the save returned. When run as root the
    // body runs in a child process, where a failed EXPECT would not reach this one, so the file is
    // judged afterwards, once it is readable again.
    EXPECT_TRUE(test::WithWriteOnlyFile(path, mine, [&] {
        SaveWindowPosition(path, 300, 200);
        return true;
    }));
    EXPECT_EQ(ReadBytes(path), mine);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"config.ini"});
}
#endif

}  // namespace
}  // namespace morvane
