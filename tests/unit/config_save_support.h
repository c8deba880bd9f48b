// Helpers of the config.ini save tests: the names a save leaves in a folder,
// and ASCII text as the bytes of a UTF-16 file.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane::test {

// The names in the folder, sorted: a save leaves no file of its own behind.
inline std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An ASCII text as UTF-16 code units in the given byte order.
inline std::string Ascii16(const std::string& ascii, bool little_endian) {
    std::string out;
    for (char c : ascii) {
        out += little_endian ? c : '\0';
        out += little_endian ? '\0' : c;
    }
    return out;
}

}  // namespace morvane::test
