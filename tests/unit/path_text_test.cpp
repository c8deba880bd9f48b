// Paths as text: which bytes are UTF-8, a configured path's bytes read as
// UTF-8, and the extended-length form of long Windows paths. The code-page side of PathBytesToUtf8 is checked in platform_win_test.
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include "platform/utf.h"
#include "utf_cases.h"

namespace morvane {
namespace {

TEST(PathText, ValidUtf8IsTextTheConversionKeepsWhole) {
    // Every ill-formed sequence costs a U+FFFD in the conversion, so the table's
    // expected UTF-16 tells which of its inputs are valid.
    for (const test::Utf8Case& c : test::kUtf8Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidUtf8(c.utf8), c.utf16.find(u'\uFFFD') == std::u16string::npos);
    }
    EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));  // U+FFFD itself, written out
    EXPECT_FALSE(IsValidUtf8("\xE9t\xE9"));     // "ete" with accents in code page 1252
    EXPECT_FALSE(IsValidUtf8("\xB2\xE2\xCA\xD4"));  // two Chinese characters in code page 936
}

TEST(PathText, Utf8PathsStayAsTheyAre) {
    for (const std::string path : {"logs", "\xE6\x97\xA5\xE5\xBF\x97", "D:\\\xF0\x9F\x98\x80\\x", "C:\\a b\\c"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(PathBytesToUtf8(path), path);
    }
#ifndef _WIN32
    // Natively the bytes are the path, whatever they hold.
    EXPECT_EQ(PathBytesToUtf8("\xE9t\xE9"), "\xE9t\xE9");
#endif
}

TEST(ExtendedLengthPath, DrivesAndSharesGetTheirPrefix) {
    struct Case {
        std::u16string path;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"C:\\logs\\a", u"\\\\?\\C:\\logs\\a"},
        {u"C:/logs/a", u"\\\\?\\C:\\logs\\a"},
        {u"\\\\server\\share\\logs", u"\\\\?\\UNC\\server\\share\\logs"},
        {u"//server/share/logs", u"\\\\?\\UNC\\server\\share\\logs"},
        {u"\\\\?\\C:\\logs", u"\\\\?\\C:\\logs"},
        {u"\\\\.\\pipe\\x", u"\\\\.\\pipe\\x"},
        {u"logs\\a", u"logs\\a"},  // not full: left to the system
        {u"C:logs", u"C:logs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        EXPECT_EQ(ExtendedLengthPath(c.path), c.expected);
    }
}

}  // namespace
}  // namespace morvane
