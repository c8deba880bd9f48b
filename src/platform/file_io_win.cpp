// Windows side of the file seam. Files are opened with every sharing mode so
// that reading config.ini never gets in the way of an editor that has it open.
// Paths arrive as UTF-8 and go to the wide calls through win_path.h.
#include "platform/file_io.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/handle_win.h"
#include "platform/replace_failure.h"
#include "platform/utf.h"
#include "platform/win_path.h"

namespace morvane {

namespace {


static_assert(kErrorUnableToRemoveReplaced == ERROR_UNABLE_TO_REMOVE_REPLACED);
static_assert(kErrorUnableToMoveReplacement == ERROR_UNABLE_TO_MOVE_REPLACEMENT);
static_assert(kErrorUnableToMoveReplacement2 == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);

}  // namespace

FileRead ReadWholeFile(const std::string& path) {
    FileRead result;
    std::wstring wide;
    if (!FileCallPath(path, wide)) {
        // No file can have that name; "missing" would have a default file written.
        result.status = ReadStatus::kUnreadable;
        return result;
    }
    OwnedHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        result.status = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? ReadStatus::kMissing
                                                                                           : ReadStatus::kUnreadable;
        return result;
    }
    const bool whole = ReadUntilEnd(
        [&](char* buffer, size_t size) -> long {
            DWORD got = 0;
            if (!ReadFile(file.handle, buffer, static_cast<DWORD>(size), &got, nullptr)) return -1;
            return static_cast<long>(got);
        },
        result.bytes);
    if (!whole) {
        result.bytes.clear();
        result.status = ReadStatus::kUnreadable;
        return result;
    }
    result.status = ReadStatus::kOk;
    return result;
}

namespace {

bool WriteAll(HANDLE file, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 1u << 20 ? 1u << 20 : bytes.size() - done);
        if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr) || put == 0) return false;
        done += put;
    }
    return true;
}

// The file at the end of every link, as the system names it.
bool FinalPath(const std::wstring& path, std::wstring& final_path) {
    switch (FinalPathOf(path, final_path)) {
        case FinalName::kNamed: return true;
        case FinalName::kNotOpened: return false;
        case FinalName::kNotNamed: break;
    }
    // Wine cannot name a file past MAX_PATH here (ERROR_MORE_DATA whatever
    // the buffer); a file that is no link is its own final path.
    const DWORD own = GetFileAttributesW(path.c_str());
    if (own == INVALID_FILE_ATTRIBUTES || (own & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    final_path = path;
    return true;
}

// A new file beside `target` that nobody else can have prepared: a fresh name,
// CREATE_NEW, which fails on anything already there, links included.
HANDLE CreateTemporaryBeside(const std::wstring& target, std::wstring& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L".tmp";
        const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool CanOpen(const std::wstring& path, DWORD access) {
    OwnedHandle file(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid();
}

// Writes the file's own clusters: keeps everything about it, but not in one step.
bool RewriteInPlace(const std::wstring& target, std::string_view bytes) {
    OwnedHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    bool ok = WriteAll(file.handle, bytes) && SetEndOfFile(file.handle) && FlushFileBuffers(file.handle);
    return file.Close() && ok;
}

enum class Temporary { kWritten, kFailed, kNoNewFile };

Temporary WriteTemporary(const std::wstring& target, std::string_view bytes, std::wstring& temp) {
    OwnedHandle file(CreateTemporaryBeside(target, temp));
    if (!file.Valid()) return GetLastError() == ERROR_ACCESS_DENIED ? Temporary::kNoNewFile : Temporary::kFailed;
    bool ok = WriteAll(file.handle, bytes) && FlushFileBuffers(file.handle);
    if (!file.Close()) ok = false;
    if (!ok) DeleteFileW(temp.c_str());
    return ok ? Temporary::kWritten : Temporary::kFailed;
}

}  // namespace

bool SaveFileContents(const std::string& path, std::string_view bytes) {
    // The calls that follow links answer in UTF-16, so the save works in
    // UTF-16 throughout.
    std::wstring wide;
    if (!FileCallPath(path, wide)) return false;
    std::wstring temp;
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
        if (WriteTemporary(wide, bytes, temp) != Temporary::kWritten) return false;
        if (MoveFileExW(temp.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        DeleteFileW(temp.c_str());
        return false;
    }

    std::wstring target;
    if (!FinalPath(wide, target)) return false;  // a link to nothing is left alone
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
        return false;
    }
    // Another program may hold the file open without letting it be deleted or
    // renamed, yet let it be written (editors often do): then it cannot be
    // replaced, only rewritten where it is.
    if (!CanOpen(target, GENERIC_WRITE | DELETE)) {
        return GetLastError() == ERROR_SHARING_VIOLATION && CanOpen(target, GENERIC_WRITE) &&
               RewriteInPlace(target, bytes);
    }
    switch (WriteTemporary(target, bytes, temp)) {
        case Temporary::kWritten: break;
        case Temporary::kFailed: return false;
        case Temporary::kNoNewFile: return RewriteInPlace(target, bytes);
    }
    // ReplaceFileW carries the old file's attributes, security and streams
    // over to the new one, which a rename would drop.
    if (ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        // Not every implementation carries the attributes over; see that they are.
        if (GetFileAttributesW(target.c_str()) != attributes) SetFileAttributesW(target.c_str(), attributes);
        return true;
    }
    switch (DecideAfterFailedReplace(GetLastError())) {
        case AfterFailedReplace::kMoveTemporaryOntoName:
            // The old file has left the name (deleted, or moved aside under a
            // name of the system's choosing): the temporary file is the only
            // copy of the settings. If it cannot take the name, it stays.
            return MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        case AfterFailedReplace::kRemoveTemporary:
            break;
    }
    DeleteFileW(temp.c_str());
    return false;
}

std::string GetExeFileName() {
    // The buffer grows until the name fits: a folder may be deeper than
    // MAX_PATH. A name that does not fit is cut short and fills the buffer.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (got == 0) return {};
        if (got < size) {
            buffer.resize(got);
            break;
        }
        if (buffer.size() >= 1u << 16) return {};  // longer than any Windows path
        buffer.resize(buffer.size() * 2);
    }
    return Utf16ToUtf8(std::u16string(buffer.begin(), buffer.end()));
}

}  // namespace morvane
