// How config.ini's bytes become text and back: its encoding (UTF-8, or UTF-16
// with a byte-order mark as Windows editors save "Unicode" files) and its lines,
// which may end in LF, CR LF or a lone CR.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

enum class TextEncoding { kUtf8, kUtf16Le, kUtf16Be };

struct ConfigText {
    TextEncoding encoding = TextEncoding::kUtf8;
    // The text as UTF-8 bytes. A UTF-16 file's byte-order mark is left out; a
    // UTF-8 file's bytes, mark included, are kept as they are.
    std::string utf8;
    // Whether EncodeConfigText(utf8, encoding) gives the file's bytes back, so
    // the file may be rewritten without losing anything. Not so for a UTF-16
    // file of odd length or with an unpaired surrogate, nor for a file that is
    // not UTF-16 but holds a NUL byte (UTF-16 without a mark, or not text).
    bool exact = true;
};

ConfigText DecodeConfigText(std::string_view bytes);

// The file's bytes for `utf8`, with the byte-order mark for UTF-16.
std::string EncodeConfigText(std::string_view utf8, TextEncoding encoding);

struct TextLine {
    std::string_view text;  // without its line end
    std::string_view end;   // "\n", "\r\n", "\r", or empty for a last line without one
};

// CR LF, a lone LF and a lone CR each end a line. A final line end does not
// start another line, so "a\n" is one line and "" none.
std::vector<TextLine> SplitTextLines(std::string_view text);

// The first line end of the text, or LF when it has none: what new lines get.
std::string_view FirstLineEnd(std::string_view text);

}  // namespace morvane
