// Position writer for config.ini. Only the position lines change; every other
// byte of the file, its line ends and its encoding are kept.
#include "config/window_position.h"

#include "config/config_file.h"
#include "config/config_text.h"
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

std::string RewritePositionLines(std::string_view text, int32_t x, int32_t y) {
    const std::string x_line = "x = " + std::to_string(x);
    const std::string y_line = "y = " + std::to_string(y);
    const std::string_view line_end = FirstLineEnd(text);
    std::string out;
    out.reserve(text.size() + 32);
    bool x_written = false;
    bool y_written = false;
    std::string_view last_end = line_end;
    for (const TextLine& line : SplitTextLines(text)) {
        const std::string trimmed = Trim(line.text);
        if (IsPositionLine(trimmed, 'x')) {
            out += x_line;
            x_written = true;
        } else if (IsPositionLine(trimmed, 'y')) {
            out += y_line;
            y_written = true;
        } else {
            out += line.text;
        }
        out += line.end;
        last_end = line.end;
    }
    if (x_written && y_written) return out;
    // A last line without its end gets one before anything is added after it.
    if (last_end.empty()) out += line_end;
    if (!x_written) (out += x_line) += line_end;
    if (!y_written) (out += y_line) += line_end;
    return out;
}

std::optional<std::string> RewritePositionInFile(std::string_view bytes, int32_t x, int32_t y) {
    const ConfigText text = DecodeConfigText(bytes);
    if (!text.exact) return std::nullopt;
    return EncodeConfigText(RewritePositionLines(text.utf8, x, y), text.encoding);
}

void SaveWindowPosition(const std::string& path, int32_t x, int32_t y) {
    const FileRead file = ReadWholeFile(path);
    if (file.status == ReadStatus::kUnreadable) return;
    const std::optional<std::string> rewritten = RewritePositionInFile(file.bytes, x, y);
    if (rewritten) SaveFileContents(path, *rewritten);
}

}  // namespace morvane
