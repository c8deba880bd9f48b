// Windows side of log_keep_days: FindFirstFileExW lists, DeleteFileW and
// RemoveDirectoryW delete, always on the name itself. Symbolic links,
// junctions and mount points (name-surrogate reparse points) are links: never
// entered, removed only as names. Paths are UTF-8 in and go out wide, in the
// extended-length form when long, as the log's own. A day file is read before
// it goes: only the log's own go.
#include <windows.h>

#include <memory>
#include <optional>
#include <string_view>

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

// The name GetFinalPathNameByHandleW gives the file or folder behind
// `handle`; nothing when it gives none.
std::optional<std::u16string> HandleName(HANDLE handle, HandleNaming how) {
    const DWORD flags = (how == HandleNaming::kNormalized ? FILE_NAME_NORMALIZED : FILE_NAME_OPENED) | VOLUME_NAME_DOS;
    const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, flags);  // with the NUL
    if (size == 0) return std::nullopt;
    std::wstring name(size, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(handle, name.data(), size, flags);
    if (n == 0 || n >= size) return std::nullopt;
    return std::u16string(reinterpret_cast<const char16_t*>(name.data()), n);
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                                reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// Up to kDayFileHeadBytes from the start of the file behind `file`; nothing
// when it is no file on a disk or cannot be read.
std::optional<std::string> HeadOf(HANDLE file) {
    if (GetFileType(file) != FILE_TYPE_DISK) return std::nullopt;
    std::string head(kDayFileHeadBytes, '\0');
    size_t got = 0;
    while (got < head.size()) {
        DWORD n = 0;
        if (!ReadFile(file, head.data() + got, static_cast<DWORD>(head.size() - got), &n, nullptr)) return std::nullopt;
        if (n == 0) break;
        got += n;
    }
    head.resize(got);
    return head;
}

// Whether the day file at `path` (a link: what it leads to) holds the log's
// own rows; `entry` is the name itself, opened for reading too.
bool HoldsOwnLog(HANDLE entry, EntryKind kind, const std::wstring& path) {
    std::optional<std::string> head;
    if (kind == EntryKind::kFile) {
        head = HeadOf(entry);
    } else {
        // No FILE_FLAG_BACKUP_SEMANTICS: a link to a folder does not open.
        const OwnedHandle target(CreateFileW(Win32Path(path).c_str(), FILE_READ_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (target.Valid()) head = HeadOf(target.handle);
    }
    return head && IsOwnDayFileHead(*head);
}

enum class Deletion { kDone, kKept, kUnchecked };

// Deletes `name` in `folder` (open as `folder_handle`, followed to its end)
// when it is still a file or a link, through a handle to that name itself, so
// that a link goes and its target stays; a day file only when it holds the
// log's own rows. The handle must be the entry the folder shows: Wine opens a
// link's target even when asked for the link (a link to a file looks like a
// plain file there, and its DeleteFileW deletes the target), which the
// handle's name, the target's, gives away; such a link stays whole. A handle
// the system names in no way deletes nothing and is counted.
Deletion DeleteName(const std::wstring& folder, HANDLE folder_handle, const std::string& name, bool day_file) {
    std::wstring path = folder;
    AppendPart(path, name);
    const EntryKind shown = KindNow(path);
    if (shown != EntryKind::kFile && shown != EntryKind::kLink) return Deletion::kKept;
    const DWORD read = day_file && shown == EntryKind::kFile ? FILE_READ_DATA : 0;
    const OwnedHandle entry(CreateFileW(Win32Path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | read,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.Valid()) return Deletion::kKept;  // gone, or held by a program that does not share deleting
    FILE_ATTRIBUTE_TAG_INFO own{};
    if (!GetFileInformationByHandleEx(entry.handle, FileAttributeTagInfo, &own, sizeof own)) return Deletion::kKept;
    if (KindOf(own.FileAttributes, own.ReparseTag) != shown) return Deletion::kKept;
    const std::u16string leaf = Utf8ToUtf16(name);
    const EntryNaming naming{
        [folder_handle](HandleNaming how) {
            return folder_handle == INVALID_HANDLE_VALUE ? std::nullopt : HandleName(folder_handle, how);
        },
        [&entry](HandleNaming how) { return HandleName(entry.handle, how); },
        SameName,
    };
    switch (CheckEntryName(naming, leaf)) {
        case NameCheck::kSame: break;
        case NameCheck::kOther: return Deletion::kKept;
        case NameCheck::kUnnamed: return Deletion::kUnchecked;
    }
    if (day_file && !HoldsOwnLog(entry.handle, shown, path)) return Deletion::kKept;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;  // the name goes when the handle closes
    if (!SetFileInformationByHandle(entry.handle, FileDispositionInfo, &disposition, sizeof disposition)) {
        return Deletion::kKept;
    }
    return Deletion::kDone;
}

// The folder at `path`, followed to its end, for naming only: no access and
// every sharing, so that nobody is in the way.
HANDLE OpenFolderForName(const std::wstring& path) {
    // FILE_FLAG_BACKUP_SEMANTICS: without it CreateFileW refuses folders.
    return CreateFileW(Win32Path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::vector<ListedEntry> ListLogFolder(const std::string& directory) {
    std::wstring root;
    if (!WidenPath(directory, root)) return {};
    return ListFolder(root, true);
}

size_t ApplyRetentionPlan(const std::string& directory, const RetentionPlan& plan) {
    std::wstring root;
    if (!WidenPath(directory, root)) return 0;
    size_t unchecked = 0;
    const auto count = [&unchecked](Deletion done) { unchecked += done == Deletion::kUnchecked ? 1 : 0; };
    {
        // The log folder itself may be a link: the one the settings name.
        const OwnedHandle root_handle(OpenFolderForName(root));
        for (const std::string& page : plan.pages) count(DeleteName(root, root_handle.handle, page, false));
    }
    for (const FolderCleanup& cleanup : plan.folders) {
        std::wstring folder = root;
        AppendPart(folder, cleanup.folder);
        if (KindNow(folder) != EntryKind::kFolder) continue;  // gone, or a link by now
        {
            const OwnedHandle folder_handle(OpenFolderForName(folder));
            for (const std::string& file : cleanup.day_files) {
                count(DeleteName(folder, folder_handle.handle, file, true));
            }
        }
        // RemoveDirectoryW removes only an empty folder.
        if (cleanup.remove_if_empty) RemoveDirectoryW(Win32Path(folder).c_str());
    }
    return unchecked;
}

}  // namespace morvane
