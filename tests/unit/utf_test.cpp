// Label text conversion between UTF-8 and UTF-16.
#include "platform/utf.h"

#include <gtest/gtest.h>

#include "utf_cases.h"

namespace morvane {
namespace {

TEST(Utf, Utf8ToUtf16MatchesTheWindowsConversion) {
    for (const test::Utf8Case& c : test::kUtf8Cases) {
        SCOPED_TRACE(c.name);
        // The wine8 field is left out on purpose: E0 80 80 must give three U+FFFD here, not Wine's
        // two.
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    }
}

TEST(Utf, Utf16ToUtf8) {
    EXPECT_EQ(Utf16ToUtf8(u"CF"), "CF");
    EXPECT_EQ(Utf16ToUtf8(u"\u7535\u4FE1"), "\xE7\x94\xB5\xE4\xBF\xA1");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // U+0800 is the lowest code point that takes three bytes, so this pins the two-to-three byte
    // boundary.
    EXPECT_EQ(Utf16ToUtf8(u"\u00E9\u0800"), "\xC3\xA9\xE0\xA0\x80");
    // Unpaired surrogates become U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD83D), u'x'}), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDE00)}), "\xEF\xBF\xBD");
    // A high surrogate as the last unit has no successor to pair with.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD83D)}), "\xEF\xBF\xBD");
}

TEST(Utf, RoundTripOfValidText) {
    for (const test::Utf8Case& c : test::kUtf8Cases) {
        // Replacement loses the original bytes: FF becomes U+FFFD, which would come back as EF BF
        // BD.
        if (c.utf16.find(u'\uFFFD') != std::u16string::npos) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.utf8)), c.utf8);
    }
}

}  // namespace
}  // namespace morvane
