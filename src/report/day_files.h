// Finding and reading a day's files in the log folder for the day report:
// the platform's side (day_files_posix.cpp, day_files_win.cpp). Paths go in
// and folder names come back as UTF-8, as in log_file.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_file.h"

namespace morvane {

// The folders directly inside `directory` that hold a file named `file_name`,
// sorted by name; empty when the directory cannot be listed.
std::vector<std::string> FoldersWithFile(const std::string& directory, const std::string& file_name);

// Hands the file's bytes to `chunk` piece by piece, never holding more than
// one piece. True when the whole file was read; false when it cannot be opened
// or a read fails part way (a network drive dropping out), after handing over
// what was read before the failure.
bool StreamDayFile(const LogPath& path, const std::function<void(std::string_view)>& chunk);

// What tells one version of a file from another: its size and its last write
// time, in the platform's own ticks (nanoseconds here, 100 ns units on Windows),
// compared only for equality and order on the same machine.
struct FileStamp {
    uint64_t size = 0;
    int64_t write_time = 0;
};

// The stamp of the regular file at `path` (an empty folder means the file lies
// in the directory itself); false when there is none or it cannot be read.
bool StatLogFile(const LogPath& path, FileStamp& stamp);

// Lowers the calling thread's priority, so that long reports yield the cores
// to the panel, the probes and the user's own programs. Natively it does nothing.
void LowerThreadPriority();

// The names of the plain files directly in `directory` that begin with
// `prefix` and end with `suffix`, sorted; empty when it cannot be listed.
std::vector<std::string> FilesNamed(const std::string& directory, const std::string& prefix,
                                    const std::string& suffix);

// Opens the page in the user's default browser, from any thread; false when
// no browser could be started. Natively it does nothing and returns false.
bool OpenInBrowser(const std::string& page_path);

}  // namespace morvane
