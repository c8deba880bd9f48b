// The CSV result log: every sample of every cycle as one row, in one file per
// target per local day. Everything here is portable; log_file_*.cpp open the
// files and create the folders.
#include "log/result_log.h"

#include <string_view>

#include "log/log_file.h"
#include "log/log_names.h"
#include "platform/utf.h"

namespace morvane {

namespace {

constexpr uint64_t kRowsPerFlush = 10;

bool IsForbiddenByte(unsigned char byte) {
    switch (byte) {
        case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
            return true;
        default:
            return byte < 0x20;
    }
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// `upper` is in capitals; the locale plays no part, as for Windows' device names.
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (AsciiUpper(text[i]) != upper[i]) return false;
    }
    return true;
}

// Whether Windows would open a device for a file of this name ("con", "LPT1.log").
bool IsDeviceName(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (EqualsIgnoringAsciiCase(base, device)) return true;
    }
    for (std::string_view prefix : {"COM", "LPT"}) {
        if (base.size() < 4 || !EqualsIgnoringAsciiCase(base.substr(0, 3), prefix)) continue;
        const std::string_view number = base.substr(3);
        if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
        // Superscript one, two and three, which Windows reserves as well.
        if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") return true;
    }
    return false;
}

std::string DayFileName(const std::string& day) { return day + ".csv"; }

// Points `entry` at the file of `day`, whatever it held before; writes the
// header into a new or empty file.
void OpenDayFile(const std::string& directory, const std::string& day, DayFile& entry) {
    if (!entry.stream) entry.stream = std::make_unique<LogFile>();
    CloseLogFile(*entry.stream);
    if (entry.day != day) ForgetUnfinishedRow(*entry.stream);  // that row lies in another file
    const LogPath path{directory, entry.folder, DayFileName(day)};
    CreateLogDirectories(path);
    bool was_empty = false;
    const bool open = OpenLogFile(*entry.stream, path, was_empty);
    entry.day = day;
    entry.rows = 0;
    if (open && was_empty) WriteLogFile(*entry.stream, kLogHeaderLine);
    // The header, or the line end that OpenLogFile put before the first row.
    FlushLogFile(*entry.stream);
}

void CloseEntries(std::map<std::string, DayFile>& files) {
    for (auto& item : files) {
        if (item.second.stream) CloseLogFile(*item.second.stream);
    }
    files.clear();
}

}  // namespace

std::string SanitizeLabel(const std::string& utf8_label) {
    std::string name = utf8_label;
    for (char& c : name) {
        if (IsForbiddenByte(static_cast<unsigned char>(c))) c = '_';
    }
    if (name.empty()) return "default";
    if (name.back() == '.' || name.back() == ' ') name.push_back('_');
    if (IsDeviceName(name)) name.insert(name.begin(), '_');
    return name;
}

ResultLog::ResultLog() = default;

ResultLog::~ResultLog() { CloseEntries(files); }

void ResultLog::Configure(bool enable, const std::string& dir) {
    std::lock_guard<std::mutex> lock(mutex);
    enabled = enable;
    directory = dir;
    CloseEntries(files);
    if (enabled && !directory.empty()) CreateLogDirectories(LogPath{directory, {}, {}});
}

void ResultLog::Append(const CycleStamp& stamp, const std::u16string& label, const std::string& host,
                       int32_t rtt_ms) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!enabled || directory.empty()) return;
    const std::string name = SanitizeLabel(Utf16ToUtf8(label));
    const std::string folder = FolderNameForLabel(name, kNameRules.utf16_units);
    DayFile& entry = files[OpenFileKey(folder, kNameRules.ignore_case)];
    if (entry.folder.empty()) entry.folder = folder;
    // A closed stream is a failed open or a failed write: both are tried again.
    if (entry.day != stamp.day || !entry.stream || !IsLogFileOpen(*entry.stream)) {
        OpenDayFile(directory, stamp.day, entry);
        if (!IsLogFileOpen(*entry.stream)) return;  // the row is lost; the open is retried next time
    }
    std::string row;
    row.reserve(stamp.timestamp.size() + name.size() + host.size() + 28);
    row.append(stamp.timestamp).append(",").append(CsvField(name)).append(",").append(CsvField(host)).append(",");
    row.append(std::to_string(rtt_ms)).append(rtt_ms >= 0 ? ",OK\n" : ",TIMEOUT\n");
    WriteLogFile(*entry.stream, row);
    if (++entry.rows % kRowsPerFlush == 0) FlushLogFile(*entry.stream);
}

void ResultLog::CloseAll() {
    std::lock_guard<std::mutex> lock(mutex);
    CloseEntries(files);
}

void ResultLog::Flush(bool& enabled_now, std::string& directory_now) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& item : files) {
        if (item.second.stream) FlushLogFile(*item.second.stream);
    }
    enabled_now = enabled;
    directory_now = directory;
}

// The buffering half of LogFile, shared by both platforms.

LogFile::~LogFile() { CloseLogFile(*this); }

bool OpenLogFile(LogFile& file, const LogPath& path, bool& was_empty) {
    CloseLogFile(file);
    LogFileEnd end;
    file.handle = OpenLogHandle(path, end);
    if (file.handle == kNoLogHandle) return false;
    file.failed = false;
    was_empty = end.size == 0;
    file.size = end.size;
    const bool torn = end.size > 0 && end.last_byte >= 0 && end.last_byte != '\n';
    // A row this log cut short is completed only where the file still ends in
    // it; after any other change the torn line just gets its end. The rest
    // stays remembered until it is written, in case that fails again.
    if (torn && !file.unfinished.empty() && end.size == file.cut_size) {
        file.pending = file.unfinished;
    } else {
        file.unfinished.clear();
        if (torn) file.pending.push_back('\n');  // the buffer is empty after the close above
    }
    return true;
}

void WriteLogFile(LogFile& file, std::string_view bytes) {
    if (file.handle == kNoLogHandle || file.failed) return;
    file.pending.append(bytes);
}

void FlushLogFile(LogFile& file) {
    if (file.handle != kNoLogHandle && !file.failed && !file.pending.empty()) {
        size_t written = 0;
        if (WriteLogHandle(file.handle, file.pending, written)) {
            file.size += file.pending.size();
            file.unfinished.clear();
        } else {
            // The buffer always ends at the end of a row, so a cut inside it
            // leaves the rest of one row to complete later.
            if (written > 0) {
                const size_t row_end = file.pending.find('\n', written - 1);
                file.unfinished = file.pending.substr(written, row_end + 1 - written);
                file.size += written;
            }
            file.cut_size = file.size;
            file.failed = true;
            CloseLogHandle(file.handle);
            file.handle = kNoLogHandle;
        }
    }
    file.pending.clear();
}

void CloseLogFile(LogFile& file) {
    FlushLogFile(file);
    if (file.handle != kNoLogHandle) CloseLogHandle(file.handle);
    file.handle = kNoLogHandle;
}

bool IsLogFileOpen(const LogFile& file) { return file.handle != kNoLogHandle; }

void ForgetUnfinishedRow(LogFile& file) { file.unfinished.clear(); }

}  // namespace morvane
