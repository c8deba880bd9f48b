// The CSV result log: one file per target per local day, in a folder per
// target under the log directory; rows flushed every tenth row and on close.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "probe/cycle_stamp.h"

namespace morvane {

class LogFile;  // an open CSV file (log_file.h); platform-specific opening

struct DayFile {
    std::string day;                  // the day `stream` was last opened (or tried) for
    std::unique_ptr<LogFile> stream;  // null or closed when not open
    uint64_t rows = 0;                // rows handed to `stream` since it was opened
};

struct ResultLog {
    std::mutex mutex;  // guards everything below, file I/O included
    bool enabled = false;
    std::string directory;               // narrow path (ANSI code page on Windows)
    std::map<std::string, DayFile> files;  // by sanitized label

    ResultLog();
    ~ResultLog();
    ResultLog(const ResultLog&) = delete;
    ResultLog& operator=(const ResultLog&) = delete;

    void Configure(bool enable, const std::string& dir);
    void Append(const CycleStamp& stamp, const std::u16string& label, const std::string& host, int32_t rtt_ms);
    void CloseAll();
};

// The label as it names its folder and fills the label column (UTF-8 in, UTF-8 out).
std::string SanitizeLabel(const std::string& utf8_label);

}  // namespace morvane
