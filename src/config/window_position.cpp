// Position writer for config.ini. Only the position lines change; every other
// byte of the file, its line ends and its encoding are kept.
#include "config/window_position.h"

#include "config/config_file.h"
#include "config/config_text.h"
#include "platform/file_io.h"

namespace morvane {

namespace {

// The key a line sets as the reader sees it: 'x', 'y' or 0 for any other line.
char PositionKey(std::string_view line) {
    ConfigEntry entry;
    if (!SplitConfigLine(line, entry)) return 0;
    return entry.key == "x" ? 'x' : entry.key == "y" ? 'y' : 0;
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
        const char key = PositionKey(line.text);
        if (key != 0) {
            // A byte-order mark in front of the line stays in front of it.
            if (line.text.substr(0, kUtf8Bom.size()) == kUtf8Bom) out += kUtf8Bom;
            out += key == 'x' ? x_line : y_line;
            (key == 'x' ? x_written : y_written) = true;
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
