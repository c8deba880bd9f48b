// Fuzz target for the writer of config.ini's lines: the position, then the
// notification switch. Input: x and y (4 bytes each, little endian,
// zero-padded when short; x's lowest bit chooses the switch, set for off),
// then the bytes of config.ini. The writer may touch only the lines of its
// keys: every other line, every line end and the file's encoding survive a
// save, a file that cannot be decoded without loss is not written at all, and
// the reader afterwards finds the values saved.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/alert_switch.h"
#include "config/config_file.h"
#include "config/config_text.h"
#include "config/config_values.h"
#include "config/window_position.h"
#include "fuzz_support.h"

namespace morvane::fuzz {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct Line {
    std::string_view text;
    std::string_view end;
};

// Lines ended by CR LF, LF or CR, written out again byte by byte; a final line
// end does not start another line.
std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    size_t i = 0;
    size_t start = 0;
    while (i < bytes.size()) {
        if (bytes[i] != '\r' && bytes[i] != '\n') {
            ++i;
            continue;
        }
        const size_t end_size = bytes.substr(i, 2) == "\r\n" ? 2 : 1;
        lines.push_back({bytes.substr(start, i - start), bytes.substr(i, end_size)});
        i += end_size;
        start = i;
    }
    if (start < bytes.size()) lines.push_back({bytes.substr(start), {}});
    return lines;
}

// Whether the reader takes `line` as setting the coordinate `key`: seen from two
// different earlier values, a line that sets it leaves the same value after both.
bool ReaderSetsPosition(std::string_view line, char key) {
    const auto read = [&](int32_t before) {
        std::string text;
        text += key;
        text += " = " + std::to_string(before) + "\n";
        text += line;
        const Settings s = ParseSettings(text);
        return key == 'x' ? s.x : s.y;
    };
    return read(1) != 1 || read(2) != 2;
}

// The same for the switch: a line that sets it turns one of the two earlier
// values into the other.
bool ReaderSetsAlert(std::string_view line) {
    const auto read = [&](bool before) {
        return ParseSettings(std::string(before ? "alert = on\n" : "alert = off\n") + std::string(line)).alert.enabled;
    };
    return read(true) != true || read(false) != false;
}

// A line the writer puts in, and which lines of the file it must replace.
struct Written {
    std::string line;
    std::function<bool(std::string_view)> replaces;
};

void CheckLinesKept(std::string_view before, std::string_view after, const std::vector<Written>& written) {
    const std::vector<Line> in = SplitLines(before);
    const std::vector<Line> out = SplitLines(after);
    std::string_view new_end = "\n";  // what added lines end with: the text's first line end
    for (const Line& line : in) {
        if (!line.end.empty()) {
            new_end = line.end;
            break;
        }
    }
    std::vector<bool> seen(written.size(), false);
    FUZZ_CHECK(out.size() >= in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // Exactly the lines the reader takes as setting a key are rewritten,
        // and a byte-order mark in front of one stays there.
        const std::string_view bom = in[i].text.substr(0, kBom.size()) == kBom ? kBom : "";
        size_t w = 0;
        while (w < written.size() && !written[w].replaces(in[i].text)) ++w;
        if (w < written.size()) {
            FUZZ_CHECK(out[i].text == std::string(bom) + written[w].line);
            seen[w] = true;
        } else {
            FUZZ_CHECK(out[i].text == in[i].text);
        }
        // Every line end stays, but a last line without one gets one when
        // lines follow it.
        const bool last_unended = i + 1 == in.size() && in[i].end.empty() && out.size() > in.size();
        FUZZ_CHECK(out[i].end == (last_unended ? new_end : in[i].end));
    }
    size_t next = in.size();
    for (size_t w = 0; w < written.size(); ++w) {
        if (seen[w]) continue;
        FUZZ_CHECK(next < out.size() && out[next].text == written[w].line && out[next].end == new_end);
        ++next;
    }
    FUZZ_CHECK(next == out.size());
}

// The file's text as the writer sees it: UTF-16 (after either byte-order mark)
// as UTF-8, anything else as it is. False when the text cannot be written back
// unchanged: a UTF-16 file of odd length or with an unpaired surrogate, or a
// NUL byte in a file without a UTF-16 mark.
bool TextOf(std::string_view bytes, std::string& text, bool& utf16) {
    utf16 = bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF");
    if (!utf16) {
        text = std::string(bytes);
        return bytes.find('\0') == std::string_view::npos;
    }
    if (bytes.size() % 2 != 0) return false;
    const bool le = bytes[0] == '\xFF';
    text.clear();
    for (size_t i = 2; i < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        uint32_t unit = le ? (b << 8 | a) : (a << 8 | b);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return false;
            const auto c = static_cast<unsigned char>(bytes[i + 2]);
            const auto d = static_cast<unsigned char>(bytes[i + 3]);
            const uint32_t low = le ? (d << 8 | c) : (c << 8 | d);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        if (unit < 0x80) {
            text += static_cast<char>(unit);
        } else if (unit < 0x800) {
            text += static_cast<char>(0xC0 | unit >> 6);
            text += static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit < 0x10000) {
            text += static_cast<char>(0xE0 | unit >> 12);
            text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | unit >> 18);
            text += static_cast<char>(0x80 | (unit >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return true;
}

}  // namespace
}  // namespace morvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morvane;
    using namespace morvane::fuzz;
    uint8_t head[8] = {};
    const size_t head_size = size < sizeof head ? size : sizeof head;
    std::memcpy(head, data, head_size);
    int32_t x = 0;
    int32_t y = 0;
    std::memcpy(&x, head, 4);
    std::memcpy(&y, head + 4, 4);
    const std::string_view before(reinterpret_cast<const char*>(data) + head_size, size - head_size);

    const std::string path = ScratchDir() + "/config.ini";
    WriteFile(path, before);
    SaveWindowPosition(path, x, y);
    const std::string after = ReadFile(path);
    FUZZ_CHECK(std::filesystem::directory_iterator(ScratchDir()) != std::filesystem::directory_iterator() &&
               std::next(std::filesystem::directory_iterator(ScratchDir())) == std::filesystem::directory_iterator());

    std::string text_before;
    bool utf16 = false;
    if (!TextOf(before, text_before, utf16)) {
        FUZZ_CHECK(after == before);  // never written
        FUZZ_CHECK(!SaveAlertSwitch(path, true) && ReadFile(path) == before);
        return 0;
    }
    std::string text_after;
    bool utf16_after = false;
    FUZZ_CHECK(TextOf(after, text_after, utf16_after));
    FUZZ_CHECK(utf16_after == utf16);
    if (utf16) FUZZ_CHECK(after.substr(0, 2) == before.substr(0, 2));  // the same byte order
    FUZZ_CHECK(text_after == RewritePositionLines(text_before, x, y));

    CheckLinesKept(text_before, text_after,
                   {{"x = " + std::to_string(x), [](std::string_view line) { return ReaderSetsPosition(line, 'x'); }},
                    {"y = " + std::to_string(y), [](std::string_view line) { return ReaderSetsPosition(line, 'y'); }}});

    // The next start finds the position just saved, whatever else the file holds.
    const Settings loaded = LoadSettings(path);
    FUZZ_CHECK(loaded.x == x);
    FUZZ_CHECK(loaded.y == y);

    // A second save of the same position would change nothing at all.
    const std::optional<std::string> again = RewritePositionInFile(after, x, y);
    FUZZ_CHECK(again && *again == after);

    // Then the switch, into the same file: only its lines change, and the
    // next reload reads it along with the position.
    const bool alert_on = (x & 1) == 0;
    FUZZ_CHECK(SaveAlertSwitch(path, alert_on));
    const std::string switched = ReadFile(path);
    std::string text_switched;
    bool utf16_switched = false;
    FUZZ_CHECK(TextOf(switched, text_switched, utf16_switched) && utf16_switched == utf16);
    CheckLinesKept(text_after, text_switched, {{alert_on ? "alert = on" : "alert = off", ReaderSetsAlert}});
    const Settings reloaded = LoadSettings(path);
    FUZZ_CHECK(reloaded.alert.enabled == alert_on);
    FUZZ_CHECK(reloaded.x == x && reloaded.y == y);
    const std::optional<std::string> same = RewriteConfigValuesInFile(switched, {{"alert", alert_on ? "on" : "off"}});
    FUZZ_CHECK(same && *same == switched);
    return 0;
}
