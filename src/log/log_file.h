// One open CSV file of the result log. Rows are buffered here, in portable code,
// so that both platforms hand them to the OS at exactly the same moments; only
// opening, raw writing, closing and directory creation differ by platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

inline constexpr intptr_t kNoLogHandle = -1;  // also the value of INVALID_HANDLE_VALUE

// Where one day's file lies: `directory`/`folder`/`file_name`.
struct LogPath {
    std::string directory;  // the log directory, narrow (ANSI code page on Windows), used unchanged
    std::string folder;     // the target's sanitized label, UTF-8; empty for the log directory itself
    std::string file_name;  // "2024-05-01.csv", UTF-8
};

struct LogFile {
    intptr_t handle = kNoLogHandle;  // file descriptor, or a HANDLE on Windows
    std::string pending;             // rows written but not yet handed to the OS
    bool failed = false;             // an OS write failed: rows are dropped until the file is reopened

    LogFile() = default;
    ~LogFile();  // flushes and closes
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
};

// Opens `path` for appending, creating the file when missing, without denying
// other processes read or write access; any earlier handle of `file` is closed
// first (after a flush) and the error state is cleared. `was_empty` tells
// whether the file was new or empty. Returns whether the file is open.
bool OpenLogFile(LogFile& file, const LogPath& path, bool& was_empty);
// Buffers `bytes`; nothing reaches the OS until FlushLogFile or CloseLogFile.
void WriteLogFile(LogFile& file, std::string_view bytes);
void FlushLogFile(LogFile& file);
void CloseLogFile(LogFile& file);  // flushes first
bool IsLogFileOpen(const LogFile& file);

// The platform's side (log_file_posix.cpp, log_file_win.cpp). A path that the
// platform cannot express (an embedded NUL, a failed code page conversion)
// is neither created nor opened.

// Creates path.directory, and path.directory/path.folder when `folder` is not
// empty, with every missing parent. Errors, existing directories included, are ignored.
void CreateLogDirectories(const LogPath& path);
intptr_t OpenLogHandle(const LogPath& path, bool& was_empty);  // kNoLogHandle on failure
bool WriteLogHandle(intptr_t handle, std::string_view bytes);  // all bytes or false
void CloseLogHandle(intptr_t handle);

}  // namespace morvane
