// Windows side of the log file seam. The log directory, the target's folder
// and the file name are UTF-8; the whole path is built as UTF-16 and only wide
// file calls are used; paths past the classic length limits go in their
// extended-length form.
#include <windows.h>

#include "log/log_file.h"
#include "platform/handle_win.h"
#include "platform/utf.h"
#include "platform/win_path.h"

namespace morvane {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }


void AppendPart(std::wstring& path, const std::string& utf8_part) {
    if (!path.empty() && !IsSeparator(path.back())) path.push_back(L'\\');
    const std::u16string part = Utf8ToUtf16(utf8_part);
    path.append(reinterpret_cast<const wchar_t*>(part.data()), part.size());
}

// Joins the parts of `path` up to `parts` (1: directory, 2: folder, 3: file).
bool BuildWidePath(const LogPath& path, int parts, std::wstring& out) {
    if (!WidenPath(path.directory, out)) return false;
    if (parts >= 2) AppendPart(out, path.folder);
    if (parts >= 3) AppendPart(out, path.file_name);
    return out.find(L'\0') == std::wstring::npos;
}

}  // namespace

void CreateLogDirectories(const LogPath& path) {
    std::wstring full;
    if (!BuildWidePath(path, path.folder.empty() ? 1 : 2, full)) return;
    // Every prefix that ends before a separator, then the whole path. Prefixes
    // that are no directory ("C:", "\\server") or that exist simply fail.
    for (size_t i = 1; i < full.size(); ++i) {
        if (IsSeparator(full[i]) && !IsSeparator(full[i - 1])) {
            CreateDirectoryW(Win32Path(full.substr(0, i)).c_str(), nullptr);
        }
    }
    CreateDirectoryW(Win32Path(full).c_str(), nullptr);
}

intptr_t OpenLogHandle(const LogPath& path, LogFileEnd& end) {
    std::wstring full;
    if (!BuildWidePath(path, 3, full)) return kNoLogHandle;
    const std::wstring name = Win32Path(full);
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the
    // current end of the file, even when another program appends to it too;
    // FILE_READ_DATA lets the log look at the last byte. Sharing read and write
    // lets viewers and editors open the file while the log holds it.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const DWORD append = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    bool readable = true;
    OwnedHandle file(CreateFileW(name.c_str(), append | FILE_READ_DATA, share, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE) {
        // Another program may hold the file without sharing reads, or reading
        // may be denied: the log appends all the same, without the look.
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return kNoLogHandle;
        readable = false;
        file.handle = CreateFileW(name.c_str(), append, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file.handle == INVALID_HANDLE_VALUE) return kNoLogHandle;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.handle, &size)) return kNoLogHandle;
    end.size = static_cast<uint64_t>(size.QuadPart);
    end.last_byte = -1;
    if (readable && size.QuadPart > 0) {
        const uint64_t at = end.size - 1;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        unsigned char last = 0;
        DWORD got = 0;
        if (ReadFile(file.handle, &last, 1, &got, &where) && got == 1) end.last_byte = last;
    }
    return reinterpret_cast<intptr_t>(file.Release());
}

bool WriteLogHandle(intptr_t handle, std::string_view bytes, size_t& written) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    written = 0;
    while (written < bytes.size()) {
        const size_t left = bytes.size() - written;
        const DWORD chunk = static_cast<DWORD>(left > (1u << 20) ? (1u << 20) : left);
        DWORD put = 0;
        const BOOL ok = WriteFile(file, bytes.data() + written, chunk, &put, nullptr);
        written += put;
        if (!ok || put == 0) return false;
    }
    return true;
}

void CloseLogHandle(intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

void UpcaseNonAsciiName(std::u16string& name) {
    // NTFS compares names through its table of simple upper-case mappings, one
    // UTF-16 unit for one; the invariant locale's upper-casing is that mapping,
    // free of the user's language (no Turkish dotted I).
    if (name.empty()) return;
    const int size = static_cast<int>(name.size());
    std::wstring upper(name.size(), L'\0');
    const int got = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, reinterpret_cast<const wchar_t*>(name.data()),
                                  size, upper.data(), size, nullptr, nullptr, 0);
    if (got == size) name.assign(upper.begin(), upper.end());
}

}  // namespace morvane
