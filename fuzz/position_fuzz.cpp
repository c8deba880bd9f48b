// Fuzz target for the position writer. Input: x and y (4 bytes each, little
// endian, zero-padded when short), then the bytes of config.ini. The writer may
// touch only the position lines, and the reader must afterwards find the saved
// position unless a line the writer leaves alone overrides it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/window_position.h"
#include "fuzz_support.h"

namespace morvane::fuzz {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// LF-separated lines; a final LF ends the last line rather than starting an empty one.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string_view DropOneCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The writer's test, written out again: only the first bytes after trimming count.
bool IsPositionLine(std::string_view raw, char key) {
    const std::string_view t = TrimBlanks(raw);
    return (t.size() >= 3 && t[0] == key && t[1] == ' ' && t[2] == '=') || (t.size() >= 2 && t[0] == key && t[1] == '=');
}

// Whether the reader takes `line` as setting the coordinate `key`: seen from two
// different earlier values, a line that sets it leaves the same value after both.
bool ReaderSets(std::string_view line, char key) {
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

// Lines the reader accepts for `key` but the writer does not recognise. The
// writer tests "key =" / "key=" on the trimmed line; the reader first removes a
// leading byte-order mark and the comment, then trims the text before the first
// "=". So such a line must start with a byte-order mark, or have blanks between
// the key and "=" other than none or a single space ("x  = 5", "x\t= 5", "x\r= 5").
bool IsExplainedOverride(std::string_view raw, char key) {
    const bool bom = raw.substr(0, kBom.size()) == kBom;
    if (bom) raw.remove_prefix(kBom.size());
    const std::string_view t = TrimBlanks(raw);
    if (t.empty() || t[0] != key) return false;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view gap = t.substr(1, eq - 1);
    for (char c : gap) {
        if (!IsBlank(c)) return false;
    }
    return bom || (gap != "" && gap != " ");
}

void CheckLinesKept(std::string_view before, std::string_view after, int32_t x, int32_t y) {
    FUZZ_CHECK(!after.empty() && after.back() == '\n');
    const std::vector<std::string_view> in = SplitLines(before);
    const std::vector<std::string_view> out = SplitLines(after);
    const std::string x_line = "x = " + std::to_string(x);
    const std::string y_line = "y = " + std::to_string(y);
    bool has_x = false;
    bool has_y = false;
    FUZZ_CHECK(out.size() >= in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const std::string_view raw = DropOneCr(in[i]);
        if (IsPositionLine(raw, 'x')) {
            FUZZ_CHECK(out[i] == x_line);
            has_x = true;
        } else if (IsPositionLine(raw, 'y')) {
            FUZZ_CHECK(out[i] == y_line);
            has_y = true;
        } else {
            FUZZ_CHECK(out[i] == raw);
        }
    }
    size_t next = in.size();
    if (!has_x) {
        FUZZ_CHECK(next < out.size() && out[next] == x_line);
        ++next;
    }
    if (!has_y) {
        FUZZ_CHECK(next < out.size() && out[next] == y_line);
        ++next;
    }
    FUZZ_CHECK(next == out.size());
}

// The reader's value for `key` must come from the last line it accepts for that
// key. The writer turns every line it recognises into "key = value", which the
// reader reads back as the saved value, and appends one when there was none; so
// the saved value is lost only to a later line that only the reader recognises.
void CheckReadBack(std::string_view after, char key, int32_t saved, int32_t loaded) {
    const std::vector<std::string_view> out = SplitLines(after);
    for (size_t i = out.size(); i-- > 0;) {
        if (!ReaderSets(out[i], key)) continue;
        const Settings alone = ParseSettings(out[i]);
        FUZZ_CHECK(loaded == (key == 'x' ? alone.x : alone.y));
        if (IsPositionLine(out[i], key)) {
            FUZZ_CHECK(loaded == saved);
        } else {
            FUZZ_CHECK(IsExplainedOverride(out[i], key));
        }
        return;
    }
    FUZZ_CHECK(false);  // the writer always leaves at least one line for each key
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
    FUZZ_CHECK(!std::filesystem::exists(path + ".tmp"));
    FUZZ_CHECK(after == RewritePositionLines(before, x, y));

    CheckLinesKept(before, after, x, y);

    const Settings loaded = LoadSettings(path);
    CheckReadBack(after, 'x', x, loaded.x);
    CheckReadBack(after, 'y', y, loaded.y);

    // A second save of the same position changes nothing, with one exception that
    // follows from dropping exactly one CR per line: a line that still ends in a
    // CR (it had two or more) loses one more each time. The reader trims them all,
    // so the settings do not change.
    const std::string again = RewritePositionLines(after, x, y);
    std::string expected;
    for (std::string_view line : SplitLines(after)) {
        expected += DropOneCr(line);
        expected += '\n';
    }
    FUZZ_CHECK(again == expected);
    FUZZ_CHECK(SameSettings(ParseSettings(again), ParseSettings(after)));
    return 0;
}
