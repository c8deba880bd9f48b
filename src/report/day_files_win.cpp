// Windows side of the day report's file access. The log directory and the
// folders' names are UTF-8; paths are built as UTF-16 and only wide calls are
// used, as by the log itself.
#include <windows.h>

#include <algorithm>
#include <memory>

#include "log/log_file.h"
#include "platform/handle_win.h"
#include "platform/shell_open_win.h"
#include "platform/utf.h"
#include "platform/win_path.h"
#include "report/day_files.h"

namespace morvane {

namespace {

constexpr DWORD kChunkBytes = 256 * 1024;

void AppendPart(std::wstring& path, std::u16string_view part) {
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path.push_back(L'\\');
    path.append(reinterpret_cast<const wchar_t*>(part.data()), part.size());
}

struct FindCloser {
    HANDLE handle;
    explicit FindCloser(HANDLE h) : handle(h) {}
    ~FindCloser() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
    FindCloser(const FindCloser&) = delete;
    FindCloser& operator=(const FindCloser&) = delete;
};

// Calls `entry` with the name and attributes of everything in the folder `dir`
// (UTF-16), "." and ".." left out.
template <typename Entry>
void ForEachEntry(const std::wstring& dir, Entry entry) {
    std::wstring pattern = dir;
    AppendPart(pattern, u"*");
    WIN32_FIND_DATAW found{};
    const FindCloser find(FindFirstFileExW(Win32Path(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, 0));
    if (find.handle == INVALID_HANDLE_VALUE) return;
    do {
        const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
        if (name != u"." && name != u"..") entry(name, found.dwFileAttributes);
    } while (FindNextFileW(find.handle, &found));
}

}  // namespace

std::vector<std::string> FoldersWithFile(const std::string& directory, const std::string& file_name) {
    std::vector<std::string> folders;
    std::wstring dir;
    if (!WidenPath(directory, dir)) return folders;
    const std::u16string file = Utf8ToUtf16(file_name);
    ForEachEntry(dir, [&](const std::u16string& name, DWORD attributes) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
        std::wstring path = dir;
        AppendPart(path, name);
        AppendPart(path, file);
        const DWORD inside = GetFileAttributesW(Win32Path(path).c_str());
        if (inside != INVALID_FILE_ATTRIBUTES && (inside & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            folders.push_back(Utf16ToUtf8(name));
        }
    });
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::vector<std::string> FilesNamed(const std::string& directory, const std::string& prefix,
                                    const std::string& suffix) {
    std::vector<std::string> files;
    std::wstring dir;
    if (!WidenPath(directory, dir)) return files;
    ForEachEntry(dir, [&](const std::u16string& wide, DWORD attributes) {
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return;
        const std::string name = Utf16ToUtf8(wide);
        if (name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back(name);
    });
    std::sort(files.begin(), files.end());
    return files;
}

bool StreamDayFile(const LogPath& path, const std::function<void(std::string_view)>& chunk) {
    std::wstring full;
    if (!WidenPath(path.directory, full)) return false;
    AppendPart(full, Utf8ToUtf16(path.folder));
    AppendPart(full, Utf8ToUtf16(path.file_name));
    // Sharing everything: the log keeps appending while the report reads.
    const OwnedHandle file(CreateFileW(Win32Path(full).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    std::unique_ptr<char[]> buffer(new char[kChunkBytes]);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.handle, buffer.get(), kChunkBytes, &got, nullptr)) return false;
        if (got == 0) return true;
        chunk(std::string_view(buffer.get(), got));
    }
}

bool StatLogFile(const LogPath& path, FileStamp& stamp) {
    std::wstring full;
    if (!WidenPath(path.directory, full)) return false;
    if (!path.folder.empty()) AppendPart(full, Utf8ToUtf16(path.folder));
    AppendPart(full, Utf8ToUtf16(path.file_name));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Win32Path(full).c_str(), GetFileExInfoStandard, &data)) return false;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.write_time = static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                            data.ftLastWriteTime.dwLowDateTime);
    return true;
}

void LowerThreadPriority() {
    // Below normal rather than background mode: the user is waiting for the
    // page, and background mode may starve it behind any busy program.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

bool OpenInBrowser(const std::string& page_path) {
    // The shell takes the page's path as the user would type it, so never in
    // its extended-length form.
    std::wstring wide;
    return WidenPath(page_path, wide) && ShellRun(L"open", wide, L"");
}

}  // namespace morvane
