// Writer of key = value lines in config.ini. Only the lines of the given keys
// change; every other byte of the file, its line ends and its encoding are kept.
#include "config/config_values.h"

#include "config/config_file.h"
#include "config/config_text.h"
#include "platform/file_io.h"

namespace morvane {

namespace {

// The index in `values` of the key a line sets as the reader sees it, or
// values.size() for any other line.
size_t KeyIndex(std::string_view line, const ConfigValues& values) {
    ConfigEntry entry;
    if (!SplitConfigLine(line, entry)) return values.size();
    size_t i = 0;
    while (i < values.size() && values[i].first != entry.key) ++i;
    return i;
}

}  // namespace

std::string RewriteConfigValues(std::string_view text, const ConfigValues& values) {
    std::vector<std::string> lines;
    lines.reserve(values.size());
    for (const auto& [key, value] : values) lines.push_back(key + " = " + value);
    const std::string_view line_end = FirstLineEnd(text);
    std::string out;
    out.reserve(text.size() + 32);
    std::vector<bool> written(values.size(), false);
    std::string_view last_end = line_end;
    for (const TextLine& line : SplitTextLines(text)) {
        const size_t i = KeyIndex(line.text, values);
        if (i < values.size()) {
            // A byte-order mark in front of the line stays in front of it.
            if (line.text.substr(0, kUtf8Bom.size()) == kUtf8Bom) out += kUtf8Bom;
            out += lines[i];
            written[i] = true;
        } else {
            out += line.text;
        }
        out += line.end;
        last_end = line.end;
    }
    bool all_written = true;
    for (const bool w : written) all_written = all_written && w;
    if (all_written) return out;
    // A last line without its end gets one before anything is added after it.
    if (last_end.empty()) out += line_end;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!written[i]) (out += lines[i]) += line_end;
    }
    return out;
}

std::optional<std::string> RewriteConfigValuesInFile(std::string_view bytes, const ConfigValues& values) {
    const ConfigText text = DecodeConfigText(bytes);
    if (!text.exact) return std::nullopt;
    return EncodeConfigText(RewriteConfigValues(text.utf8, values), text.encoding);
}

bool SaveConfigValues(const std::string& path, const ConfigValues& values, IfMissing if_missing) {
    const FileRead file = ReadWholeFile(path);
    if (file.status == ReadStatus::kUnreadable) return false;
    if (file.status == ReadStatus::kMissing && if_missing == IfMissing::kLeaveAlone) return false;
    const std::optional<std::string> rewritten = RewriteConfigValuesInFile(file.bytes, values);
    return rewritten && SaveFileContents(path, *rewritten);
}

}  // namespace morvane
