// Windows side of the file seam. Files are opened with every sharing mode so
// that reading config.ini never gets in the way of an editor that has it open.
#include "platform/file_io.h"

#include <windows.h>

namespace morvane {

namespace {

struct OwnedHandle {
    HANDLE handle;
    explicit OwnedHandle(HANDLE h) : handle(h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { Close(); }
    bool Valid() const { return handle != INVALID_HANDLE_VALUE; }
    bool Close() {
        if (!Valid()) return true;
        const BOOL ok = CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        return ok != FALSE;
    }
};

}  // namespace

FileRead ReadWholeFile(const std::string& path) {
    FileRead result;
    OwnedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        result.status = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? ReadStatus::kMissing
                                                                                           : ReadStatus::kUnreadable;
        return result;
    }
    result.status = ReadStatus::kOk;
    char buffer[8192];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.handle, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        result.bytes.append(buffer, got);
    }
    return result;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    const std::string temp = path + ".tmp";
    OwnedHandle file(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD put = 0;
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 1u << 20 ? 1u << 20 : bytes.size() - done);
        if (!WriteFile(file.handle, bytes.data() + done, chunk, &put, nullptr) || put == 0) ok = false;
        done += put;
    }
    if (ok && !FlushFileBuffers(file.handle)) ok = false;
    if (!file.Close()) ok = false;
    if (ok && !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) ok = false;
    if (!ok) DeleteFileA(temp.c_str());
    return ok;
}

std::string GetExeFileName() {
    char buffer[260];
    const DWORD got = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (got == 0 || got >= sizeof buffer) return {};
    return std::string(buffer, got);
}

}  // namespace morvane
