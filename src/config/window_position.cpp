// Position writer for config.ini. Only the position lines change; the rest of
// the file keeps its bytes apart from the line end, which becomes one LF.
#include "config/window_position.h"

#include <vector>

#include "config/config_file.h"
#include "platform/file_io.h"

namespace morvane {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsPositionLine(std::string_view trimmed, char key) {
    const char spaced[] = {key, ' ', '='};
    const char tight[] = {key, '='};
    return StartsWith(trimmed, std::string_view(spaced, 3)) || StartsWith(trimmed, std::string_view(tight, 2));
}

}  // namespace

std::string RewritePositionLines(std::string_view bytes, int32_t x, int32_t y) {
    const std::string x_line = "x = " + std::to_string(x);
    const std::string y_line = "y = " + std::to_string(y);
    std::string out;
    out.reserve(bytes.size() + 32);
    bool x_written = false;
    bool y_written = false;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view raw = bytes.substr(start, end - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string trimmed = Trim(raw);
        if (IsPositionLine(trimmed, 'x')) {
            out += x_line;
            x_written = true;
        } else if (IsPositionLine(trimmed, 'y')) {
            out += y_line;
            y_written = true;
        } else {
            out += raw;
        }
        out += '\n';
        start = end + 1;
    }
    if (!x_written) out += x_line + '\n';
    if (!y_written) out += y_line + '\n';
    return out;
}

void SaveWindowPosition(const std::string& path, int32_t x, int32_t y) {
    const FileRead file = ReadWholeFile(path);
    if (file.status == ReadStatus::kUnreadable) return;
    ReplaceFileAtomically(path, RewritePositionLines(file.bytes, x, y));
}

}  // namespace morvane
