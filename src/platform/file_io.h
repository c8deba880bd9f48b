// Whole-file reading and saving for config.ini, with what the standard streams
// cannot tell or do: whether a file is missing or merely unreadable (locked,
// access denied), and replacing a file in one step without harming it.
// Paths are UTF-8; Windows gets them as UTF-16 (platform/win_path.h).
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
    kOk,          // `bytes` holds the whole file
    kMissing,     // nothing exists at the path
    kUnreadable,  // something exists but cannot be opened, or a read failed part way
};

struct FileRead {
    ReadStatus status = ReadStatus::kMissing;
    std::string bytes;
};

FileRead ReadWholeFile(const std::string& path);

// The reading loop of ReadWholeFile: `read(buffer, size)` gives the count of
// bytes read, 0 at the end of the file, or a negative number on an error. A
// failed read makes the whole result worthless, since a file rewritten from
// part of its text would lose the rest.
template <class ReadChunk>
bool ReadUntilEnd(ReadChunk read, std::string& bytes) {
    char buffer[8192];
    for (;;) {
        const auto got = read(buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) return true;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

// Puts `bytes` into the file at `path` the safest way the file and its folder
// allow, and returns whether the file now holds them:
// - A link is followed and its final target is written; the link stays a link.
// - A file that cannot be written (read-only, no write permission, not a
//   regular file) is left exactly as it was.
// - Otherwise a new temporary file is created exclusively beside the target
//   (never through a link), forced to disk and put in the target's place,
//   keeping the target's mode and owner (POSIX) or attributes, security and
//   streams (Windows). Only a temporary file that this call created is removed.
// - When the folder allows no new file but the file itself can be written,
//   the file is rewritten in place.
// - A missing file is created through a temporary file in the same way.
bool SaveFileContents(const std::string& path, std::string_view bytes);

// The full file name of the running executable as UTF-8, however long, or
// empty when it cannot be determined.
std::string GetExeFileName();

}  // namespace morvane
