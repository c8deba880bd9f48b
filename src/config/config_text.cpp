// Decoding and encoding of config.ini, and its line splitting.
#include "config/config_text.h"

#include "platform/utf.h"

namespace morvane {

namespace {

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Whether every surrogate is part of a pair: only then does the UTF-8 text
// convert back to the same code units.
bool WellFormed(std::u16string_view units) {
    // A pair such as D83D DE00 is stepped over as a whole. A high surrogate at the end or before
    // any other unit fails, and so does a low one met by itself.
    for (size_t i = 0; i < units.size(); ++i) {
        if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            ++i;
        } else if (IsHighSurrogate(units[i]) || IsLowSurrogate(units[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

ConfigText DecodeConfigText(std::string_view bytes) {
    ConfigText text;
    const bool le = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool be = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    // Without a UTF-16 mark the bytes are taken as UTF-8 unchecked, and a UTF-8 mark stays in the
    // text.
    if (!le && !be) {
        text.utf8 = std::string(bytes);
        text.exact = bytes.find('\0') == std::string_view::npos;
        return text;
    }
    text.encoding = le ? TextEncoding::kUtf16Le : TextEncoding::kUtf16Be;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Starts after the mark. An odd last byte has no partner and is dropped, which the size test
    // below reports through `exact`.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // The bytes 78 00 in little-endian and 00 78 in big-endian both give 0x0078, "x".
        units.push_back(static_cast<char16_t>(le ? (second << 8 | first) : (first << 8 | second)));
    }
    text.utf8 = Utf16ToUtf8(units);
    text.exact = bytes.size() % 2 == 0 && WellFormed(units);
    return text;
}

// Puts back the UTF-16 mark that DecodeConfigText took off. UTF-8 text is returned as it is, since
// its mark was never removed.
std::string EncodeConfigText(std::string_view utf8, TextEncoding encoding) {
    if (encoding == TextEncoding::kUtf8) return std::string(utf8);
    const bool le = encoding == TextEncoding::kUtf16Le;
    const std::u16string units = Utf8ToUtf16(utf8);
    std::string bytes = le ? "\xFF\xFE" : "\xFE\xFF";
    bytes.reserve(2 + units.size() * 2);
    for (const char16_t u : units) {
        const char low = static_cast<char>(u & 0xFF);
        const char high = static_cast<char>(u >> 8);
        bytes += le ? low : high;
        bytes += le ? high : low;
    }
    return bytes;
}

// Joining each line with its end restores the text exactly. "a\r\nb" gives "a" with "\r\n", then
// "b" with an empty end; a final line end adds no empty line. The views are valid only as long as
// `text`.
std::vector<TextLine> SplitTextLines(std::string_view text) {
    std::vector<TextLine> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back({text.substr(start), {}});
            break;
        }
        // CR LF counts as one end, a lone CR or LF as one too, so LF CR makes two.
        const size_t end_size = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
        lines.push_back({text.substr(start, end - start), text.substr(end, end_size)});
        start = end + end_size;
    }
    return lines;
}

// The result is a view into `text`, except for the "\n" given when the text has no line end.
std::string_view FirstLineEnd(std::string_view text) {
    const size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) return "\n";
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    return text.substr(end, crlf ? 2 : 1);
}

}  // namespace morvane
