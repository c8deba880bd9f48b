// config.ini's encodings and line ends: decoding, encoding back, and splitting.
#include "config/config_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

// Without a UTF-16 mark the bytes pass through unchanged as UTF-8, even ill-formed ones. A UTF-8
// mark stays in the text, while a UTF-16 mark is dropped and lives on only in `encoding`. For the
// pair row, 3D D8 00 DE is D83D DE00, which is U+1F600, or F0 9F 98 80 in UTF-8. A lone surrogate
// becomes U+FFFD (EF BF BD).
TEST(ConfigText, Decoding) {
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        std::string utf8;
        bool exact;
    } cases[] = {
        {"UTF-8", "x = 1\n", TextEncoding::kUtf8, "x = 1\n", true},
        {"UTF-8 mark kept", "\xEF\xBB\xBFx=1", TextEncoding::kUtf8, "\xEF\xBB\xBFx=1", true},
        {"ill-formed UTF-8 kept as bytes", "a\xFF\n", TextEncoding::kUtf8, "a\xFF\n", true},
        {"NUL without a mark", std::string("x\0=\0", 4), TextEncoding::kUtf8, std::string("x\0=\0", 4), false},
        {"UTF-16 LE", std::string("\xFF\xFEx\0\r\0\n\0\x35\x75", 10), TextEncoding::kUtf16Le, "x\r\n\xE7\x94\xB5", true},
        {"UTF-16 BE", std::string("\xFE\xFF\0x\0\r\x75\x35", 8), TextEncoding::kUtf16Be, "x\r\xE7\x94\xB5", true},
        {"UTF-16 pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), TextEncoding::kUtf16Le, "\xF0\x9F\x98\x80", true},
        {"UTF-16 mark only", "\xFF\xFE", TextEncoding::kUtf16Le, "", true},
        {"UTF-16 odd length", std::string("\xFF\xFEx\0y", 5), TextEncoding::kUtf16Le, "x", false},
        {"UTF-16 lone high surrogate", std::string("\xFF\xFE\x3D\xD8x\0", 6), TextEncoding::kUtf16Le,
         "\xEF\xBF\xBDx", false},
        {"UTF-16 lone low surrogate", std::string("\xFE\xFF\xDE\x00", 4), TextEncoding::kUtf16Be, "\xEF\xBF\xBD", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigText text = DecodeConfigText(c.bytes);
        EXPECT_EQ(text.encoding, c.encoding);
        EXPECT_EQ(text.utf8, c.utf8);
        EXPECT_EQ(text.exact, c.exact);
        // Only exact rows can go back to the same bytes: a replaced surrogate or a dropped odd
        // byte is lost. The encoder has to add the UTF-16 mark again, so an empty text becomes FF
        // FE.
        if (c.exact) {
            EXPECT_EQ(EncodeConfigText(text.utf8, text.encoding), c.bytes);
        }
    }
}

// CR LF is one end, and any other CR or LF is an end of its own. In "a\r\r\nb" the first CR closes
// "a" and the CR LF closes an empty line. Joining each line with its end gives the input back, so
// an end at the very end of the text adds no further line.
TEST(ConfigText, LineSplitting) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, std::string>> lines;  // text, end
        // A text without any line end is expected to answer LF.
        std::string first_end;
    } cases[] = {
        {"empty", "", {}, "\n"},
        {"LF", "a\nb\n", {{"a", "\n"}, {"b", "\n"}}, "\n"},
        {"CR LF", "a\r\nb", {{"a", "\r\n"}, {"b", ""}}, "\r\n"},
        {"lone CR", "a\rb\r", {{"a", "\r"}, {"b", "\r"}}, "\r"},
        {"mixed", "a\rb\nc\r\n", {{"a", "\r"}, {"b", "\n"}, {"c", "\r\n"}}, "\r"},
        {"CR CR LF is two ends", "a\r\r\nb", {{"a", "\r"}, {"", "\r\n"}, {"b", ""}}, "\r"},
        {"LF CR is two ends", "a\n\rb", {{"a", "\n"}, {"", "\r"}, {"b", ""}}, "\n"},
        {"blank lines", "\n\n", {{"", "\n"}, {"", "\n"}}, "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> got;
        for (const TextLine& line : SplitTextLines(c.text)) got.emplace_back(line.text, line.end);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(FirstLineEnd(c.text), c.first_end);
    }
}

}  // namespace
}  // namespace morvane
