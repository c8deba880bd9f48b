// Windows side of log_keep_days: FindFirstFileExW lists, DeleteFileW and
// RemoveDirectoryW delete, always on the name itself. Symbolic links,
// junctions and mount points (name-surrogate reparse points) are links: never
// entered, removed only as names. Paths are UTF-8 in and go out wide, in the
// extended-length form when long, as the log's own.
#include <windows.h>

#include <memory>

#include "log/log_retention.h"
#include "platform/handle_win.h"
#include "platform/utf.h"
#include "platform/win_path.h"

namespace morvane {

namespace {

// Owns a search handle of FindFirstFileExW.
struct FindCloseDeleter {
    void operator()(HANDLE find) const { FindClose(find); }
};
using OwnedFind = std::unique_ptr<void, FindCloseDeleter>;

// Starts a search; null when nothing matches or the folder cannot be read.
OwnedFind FindFirst(const std::wstring& pattern, WIN32_FIND_DATAW& found) {
    const HANDLE find =
        FindFirstFileExW(Win32Path(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    return OwnedFind(find == INVALID_HANDLE_VALUE ? nullptr : find);
}

void AppendPart(std::wstring& path, const std::string& utf8_part) {
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path.push_back(L'\\');
    const std::u16string part = Utf8ToUtf16(utf8_part);
    path.append(reinterpret_cast<const wchar_t*>(part.data()), part.size());
}

// Cloud placeholders and deduplicated files are reparse points too, but they
// are the file itself; only a name surrogate stands for something elsewhere.
// Wine gives its Unix links no tag at all (0, never a real one): a link too.
bool IsLink(DWORD attributes, DWORD reparse_tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag));
}

EntryKind KindOf(DWORD attributes, DWORD reparse_tag) {
    if (IsLink(attributes, reparse_tag)) return EntryKind::kLink;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kFolder;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::kOther;
    return EntryKind::kFile;
}

// The kind of the entry at `path` as it is now, looked at without following it.
EntryKind KindNow(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    if (!FindFirst(path, found)) return EntryKind::kOther;
    return KindOf(found.dwFileAttributes, found.dwReserved0);
}

std::vector<ListedEntry> ListFolder(const std::wstring& folder, bool deeper) {
    std::vector<ListedEntry> entries;
    std::wstring pattern = folder;
    AppendPart(pattern, "*");
    WIN32_FIND_DATAW found{};
    const OwnedFind find = FindFirst(pattern, found);
    if (!find) return entries;
    do {
        const std::u16string wide(reinterpret_cast<const char16_t*>(found.cFileName));
        if (wide == u"." || wide == u"..") continue;
        ListedEntry entry{Utf16ToUtf8(wide), KindOf(found.dwFileAttributes, found.dwReserved0), {}};
        if (deeper && entry.kind == EntryKind::kFolder) {
            std::wstring inner = folder;
            AppendPart(inner, entry.name);
            entry.inside = ListFolder(inner, false);
        }
        entries.push_back(std::move(entry));
    } while (FindNextFileW(find.get(), &found));
    return entries;
}

// The name the system gives the file or folder behind `handle`; empty when none.
std::wstring HandleName(HANDLE handle) {
    constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, kFlags);  // with the NUL
    if (size == 0) return {};
    std::wstring name(size, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(handle, name.data(), size, kFlags);
    if (n == 0 || n >= size) return {};
    name.resize(n);
    return name;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Deletes `name` in `folder` (whose system name is `folder_name`) when it is
// still a file or a link, through a handle to that name itself, so that a link
// goes and its target stays. The handle must be the entry the folder shows:
// Wine opens a link's target even when asked for the link (a link to a file
// looks like a plain file there, and its DeleteFileW deletes the target), which
// the handle's name, the target's, gives away; such a link stays whole. A
// handle without a name (Wine names none past MAX_PATH) deletes nothing.
void DeleteName(const std::wstring& folder, const std::wstring& folder_name, const std::string& name) {
    std::wstring path = folder;
    AppendPart(path, name);
    const EntryKind shown = KindNow(path);
    if (shown != EntryKind::kFile && shown != EntryKind::kLink) return;
    const OwnedHandle entry(CreateFileW(Win32Path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.Valid()) return;  // gone, or held by a program that does not share deleting
    FILE_ATTRIBUTE_TAG_INFO own{};
    if (!GetFileInformationByHandleEx(entry.handle, FileAttributeTagInfo, &own, sizeof own)) return;
    if (KindOf(own.FileAttributes, own.ReparseTag) != shown) return;
    std::wstring expected = folder_name;
    AppendPart(expected, name);
    if (folder_name.empty() || !SameName(HandleName(entry.handle), expected)) return;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;  // the name goes when the handle closes
    SetFileInformationByHandle(entry.handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// The system's name of the folder at `path`, followed to its end; empty when none.
std::wstring FolderName(const std::wstring& path) {
    std::wstring name;
    return FinalPathOf(Win32Path(path), name) == FinalName::kNamed ? name : std::wstring();
}

}  // namespace

std::vector<ListedEntry> ListLogFolder(const std::string& directory) {
    std::wstring root;
    if (!WidenPath(directory, root)) return {};
    return ListFolder(root, true);
}

void ApplyRetentionPlan(const std::string& directory, const RetentionPlan& plan) {
    std::wstring root;
    if (!WidenPath(directory, root)) return;
    // The log folder itself may be a link: the one the settings name.
    const std::wstring root_name = FolderName(root);
    for (const std::string& page : plan.pages) DeleteName(root, root_name, page);
    for (const FolderCleanup& cleanup : plan.folders) {
        std::wstring folder = root;
        AppendPart(folder, cleanup.folder);
        if (KindNow(folder) != EntryKind::kFolder) continue;  // gone, or a link by now
        const std::wstring folder_name = FolderName(folder);
        for (const std::string& file : cleanup.day_files) DeleteName(folder, folder_name, file);
        // RemoveDirectoryW removes only an empty folder.
        if (cleanup.remove_if_empty) RemoveDirectoryW(Win32Path(folder).c_str());
    }
}

}  // namespace morvane
