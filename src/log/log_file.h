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
    std::string directory;  // the log directory, UTF-8, used unchanged
    std::string folder;     // the target's folder (FolderNameForLabel), UTF-8; empty for the log directory itself
    std::string file_name;  // "2024-05-01.csv", UTF-8
};

// What the platform saw of a file it has just opened.
struct LogFileEnd {
    uint64_t size = 0;   // bytes in the file
    int last_byte = -1;  // its last byte, or -1 when empty or not readable
};

struct LogFile {
    intptr_t handle = kNoLogHandle;  // file descriptor, or a HANDLE on Windows
    std::string pending;             // rows written but not yet handed to the OS
    bool failed = false;             // a write failed and closed the file; cleared by the next open
    uint64_t size = 0;               // the file's size as far as this log has written it
    // The rest of a row that a failed write cut short, and the file size just
    // after the cut. If the file still ends there when it is reopened, the rest
    // completes the row; otherwise a line feed ends the torn line.
    std::string unfinished;
    uint64_t cut_size = 0;

    LogFile() = default;
    ~LogFile();  // flushes and closes
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
};

// Opens `path` for appending, creating the file when missing, without denying
// other processes read or write access; any earlier handle of `file` is closed
// first (after a flush) and the error state is cleared. `was_empty` tells
// whether the file was new or empty. A non-empty file that does not end in a
// line feed gets one (or the rest of the row this log cut short there) first,
// so the next row starts a line of its own. Returns whether the file is open.
bool OpenLogFile(LogFile& file, const LogPath& path, bool& was_empty);
// Buffers `bytes`; nothing reaches the OS until FlushLogFile or CloseLogFile.
void WriteLogFile(LogFile& file, std::string_view bytes);
// Hands the buffer to the OS. A failed write closes the file (the buffered
// rows are lost), so that the next open starts afresh once the disk is back.
void FlushLogFile(LogFile& file);
void CloseLogFile(LogFile& file);  // flushes first
bool IsLogFileOpen(const LogFile& file);
// Forgets a row cut short in an earlier file, before a different file is opened.
void ForgetUnfinishedRow(LogFile& file);

// The platform's side (log_file_posix.cpp, log_file_win.cpp). A path that the
// platform cannot express (an embedded NUL, or on Windows text that is not UTF-8)
// is neither created nor opened.

// Creates path.directory, and path.directory/path.folder when `folder` is not
// empty, with every missing parent. Errors, existing directories included, are ignored.
void CreateLogDirectories(const LogPath& path);
// Opens for appending and reading (reading only where the file allows it) and
// reports the file's size and last byte; kNoLogHandle on failure.
intptr_t OpenLogHandle(const LogPath& path, LogFileEnd& end);
// Writes all of `bytes` at the end of the file; `written` tells how many
// reached the file when it returns false.
bool WriteLogHandle(intptr_t handle, std::string_view bytes, size_t& written);
void CloseLogHandle(intptr_t handle);
// Upper-cases, in place, the non-ASCII letters of a file name the way the
// file system compares names. Natively names never ignore case and it does nothing.
void UpcaseNonAsciiName(std::u16string& name);

}  // namespace morvane
