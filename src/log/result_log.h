// The CSV result log: one file per target per local day, in a folder per
// target under the log directory; rows flushed every tenth row and on close.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "state/cycle_stamp.h"

namespace morvane {

// The first line of every day file the log starts (34 characters and a line
// feed, no byte-order mark); log_keep_days deletes only files that begin so.
inline constexpr std::string_view kLogHeaderLine = "timestamp,label,host,rtt_ms,status\n";

struct LogFile;  // an open CSV file with its row buffer (log_file.h)

struct DayFile {
    std::string folder;               // the folder the file lies in, set by the first label of the entry
    std::string day;                  // the day `stream` was last opened (or tried) for
    std::unique_ptr<LogFile> stream;  // null or closed when not open
    uint64_t rows = 0;                // rows handed to `stream` since it was opened
};

struct ResultLog {
    std::mutex mutex;  // guards everything below, file I/O included
    bool enabled = false;
    std::string directory;               // UTF-8 path
    std::map<std::string, DayFile> files;  // by OpenFileKey of the folder name

    ResultLog();
    ~ResultLog();  // flushes and closes whatever is still open
    ResultLog(const ResultLog&) = delete;
    ResultLog& operator=(const ResultLog&) = delete;

    void Configure(bool enable, const std::string& dir);
    void Append(const CycleStamp& stamp, const std::u16string& label, const std::string& host, int32_t rtt_ms);
    void CloseAll();
    // Hands every buffered row to the OS, so that a reader of the day files
    // sees all rows so far, and tells whether logging is on and where it goes.
    // Takes only the log's lock: call it with no other lock held.
    void Flush(bool& enabled_now, std::string& directory_now);
};

// The label as it fills the label column and, through FolderNameForLabel,
// names its folder (UTF-8 in, UTF-8 out):
//  1. each of the bytes " * / : < > ? \ | and each control byte 0x00-0x1F becomes
//     '_'; every other byte, UTF-8 sequences included, is kept;
//  2. an empty result becomes "default";
//  3. a name ending in '.' or ' ' (names made only of dots included) gets a '_'
//     appended: "." -> "._", ".." -> ".._", "x " -> "x _";
//  4. a name whose part before the first '.', without trailing spaces, is a
//     Windows device name (CON PRN AUX NUL COM0-COM9 LPT0-LPT9, also with the
//     superscript digits 1-3, any letter case) gets a '_' prepended:
//     "CON" -> "_CON", "nul.txt" -> "_nul.txt".
// Steps 3 and 4 keep every target inside a folder of its own on both platforms
// (Windows strips trailing dots and spaces and opens devices instead of files);
// a label such as "_CON" then shares its file with "CON", as a/b does with a:b.
std::string SanitizeLabel(const std::string& utf8_label);

}  // namespace morvane
