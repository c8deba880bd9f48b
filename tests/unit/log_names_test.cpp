// Folder names for long labels under both length rules, the keys of open
// files under both case rules, CSV fields, and extended-length Windows paths.
#include "log/log_names.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

std::string Repeat(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

const std::string kA = "a";
const std::string kEAcute = "\xC3\xA9";       // 2 bytes, 1 UTF-16 unit
const std::string kGrin = "\xF0\x9F\x98\x80";  // 4 bytes, a surrogate pair

TEST(Fnv1a32, KnownValues) {
    EXPECT_EQ(Fnv1a32(""), 0x811c9dc5u);
    EXPECT_EQ(Fnv1a32("a"), 0xe40c292cu);
    EXPECT_EQ(Fnv1a32("foobar"), 0xbf9cf968u);
}

TEST(FolderNameForLabel, LongNamesAreCutAtCharacterBoundariesAndHashed) {
    struct Case {
        const char* what;
        std::string name;
        bool utf16_units;
        std::string expected;
    };
    const Case cases[] = {
        {"short", "Gateway", false, "Gateway"},
        {"exactly 255 bytes", Repeat(kA, 255), false, Repeat(kA, 255)},
        {"256 bytes", Repeat(kA, 256), false, Repeat(kA, 246) + "~6c44e2c5"},
        {"300 units", Repeat(kA, 300), true, Repeat(kA, 246) + "~279e8f01"},
        {"2-byte characters", Repeat(kEAcute, 128), false, Repeat(kEAcute, 123) + "~535f17c5"},
        // Cutting at byte 246 would split the 123rd e-acute.
        {"2-byte characters after one byte", kA + Repeat(kEAcute, 128), false,
         kA + Repeat(kEAcute, 122) + "~b21ec12c"},
        {"4-byte characters", Repeat(kGrin, 64), false, Repeat(kGrin, 61) + "~0ea293c5"},
        // 255 UTF-16 units are 510 bytes: fine on NTFS, too long for a byte rule.
        {"255 units", Repeat(kEAcute, 255), true, Repeat(kEAcute, 255)},
        {"255 units as bytes", Repeat(kEAcute, 255), false, Repeat(kEAcute, 123) + "~e4cf9ad9"},
        {"256 units", Repeat(kEAcute, 256), true, Repeat(kEAcute, 246) + "~31c991c5"},
        // Cutting at unit 246 would split a surrogate pair.
        {"surrogate pairs after one unit", kA + Repeat(kGrin, 128), true, kA + Repeat(kGrin, 122) + "~3fa5ad2c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FolderNameForLabel(c.name, c.utf16_units), c.expected);
    }
}

TEST(FolderNameForLabel, LongLabelsSharingTheirBeginningStayApart) {
    const std::string first = Repeat(kA, 300) + "1";
    const std::string second = Repeat(kA, 300) + "2";
    EXPECT_NE(FolderNameForLabel(first, true), FolderNameForLabel(second, true));
    EXPECT_EQ(FolderNameForLabel(first, true).substr(0, 246), FolderNameForLabel(second, true).substr(0, 246));
}

TEST(OpenFileKey, FollowsTheCaseRule) {
    struct Case {
        std::string folder;
        bool ignore_case;
        std::string expected;
    };
    const Case cases[] = {
        {"Home", false, "Home"},
        {"home", false, "home"},
        {"Home", true, "HOME"},
        {"home", true, "HOME"},
        {"a_b 1.x~z", true, "A_B 1.X~Z"},
        {"\xC3\xA4rger", false, "\xC3\xA4rger"},  // "aerger" with a-umlaut: untouched where case counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(OpenFileKey(c.folder, c.ignore_case), c.expected);
    }
}

TEST(CsvField, QuotesOnlyCommasAndQuotes) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"Gateway", "Gateway"},
        {"", ""},
        {"a b;c'd", "a b;c'd"},
        {"x,y", "\"x,y\""},
        {"h\"x", "\"h\"\"x\""},
        {"\"", "\"\"\"\""},
        {",\"a\",", "\",\"\"a\"\",\""},
        {"\xE7\x94\xB5,\xE4\xBF\xA1", "\"\xE7\x94\xB5,\xE4\xBF\xA1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CsvField(c.text), c.expected);
    }
}

}  // namespace
}  // namespace morvane
