// Windows side of the log file seam. The log directory comes in the ANSI code
// page while the target folder is named by the label's own (UTF-8) text, so the
// whole path is built as UTF-16 and only wide file calls are used.
#include <windows.h>

#include "log/log_file.h"
#include "platform/utf.h"

namespace morvane {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to Windows as wchar_t");

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The narrow log directory as UTF-16; false when it cannot be a path.
bool WidenDirectory(const std::string& directory, std::wstring& out) {
    if (directory.empty() || directory.find('\0') != std::string::npos) return false;
    const int size = static_cast<int>(directory.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, directory.data(), size, nullptr, 0);
    if (n <= 0) return false;
    out.assign(static_cast<size_t>(n), L'\0');
    return MultiByteToWideChar(CP_ACP, 0, directory.data(), size, out.data(), n) == n;
}

void AppendPart(std::wstring& path, const std::string& utf8_part) {
    if (!path.empty() && !IsSeparator(path.back())) path.push_back(L'\\');
    const std::u16string part = Utf8ToUtf16(utf8_part);
    path.append(reinterpret_cast<const wchar_t*>(part.data()), part.size());
}

// Joins the parts of `path` up to `parts` (1: directory, 2: folder, 3: file).
bool BuildWidePath(const LogPath& path, int parts, std::wstring& out) {
    if (!WidenDirectory(path.directory, out)) return false;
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
        if (IsSeparator(full[i]) && !IsSeparator(full[i - 1])) CreateDirectoryW(full.substr(0, i).c_str(), nullptr);
    }
    CreateDirectoryW(full.c_str(), nullptr);
}

intptr_t OpenLogHandle(const LogPath& path, bool& was_empty) {
    std::wstring full;
    if (!BuildWidePath(path, 3, full)) return kNoLogHandle;
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the current end of the
    // file, even when another program appends to it too; sharing read and write
    // lets viewers and editors open the file while the log holds it.
    const HANDLE file = CreateFileW(full.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kNoLogHandle;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return kNoLogHandle;
    }
    was_empty = size.QuadPart == 0;
    return reinterpret_cast<intptr_t>(file);
}

bool WriteLogHandle(intptr_t handle, std::string_view bytes) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t left = bytes.size() - done;
        const DWORD chunk = static_cast<DWORD>(left > (1u << 20) ? (1u << 20) : left);
        DWORD put = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr) || put == 0) return false;
        done += put;
    }
    return true;
}

void CloseLogHandle(intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

}  // namespace morvane
