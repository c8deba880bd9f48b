// Whole-file reading and replacing for config.ini, with the two things the
// standard streams cannot tell or do: whether a file is missing or merely
// unreadable (locked, access denied), and replacing a file in one step.
// Paths are narrow strings in the system's ANSI code page on Windows.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

enum class ReadStatus {
    kOk,          // opened; `bytes` holds what could be read (a read error ends reading)
    kMissing,     // nothing exists at the path
    kUnreadable,  // something exists but cannot be opened for reading
};

struct FileRead {
    ReadStatus status = ReadStatus::kMissing;
    std::string bytes;
};

FileRead ReadWholeFile(const std::string& path);

// Writes `bytes` to a temporary file beside `path` ("<path>.tmp"), forces it to
// disk and renames it over `path`. On any failure the old file is left as it
// was and the temporary file is removed. Returns whether `path` now holds `bytes`.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// The full file name of the running executable, or empty when it cannot be
// determined or does not fit the 260-byte buffer that the Windows call uses.
std::string GetExeFileName();

}  // namespace morvane
