// What several Windows files need of a file handle: an owner that closes it on
// every path, and the name the system gives the file at the end of every link.
// Only *_win.cpp files include this header.
#pragma once

#include <windows.h>

#include <string>

namespace morvane {

struct OwnedHandle {
    HANDLE handle;
    explicit OwnedHandle(HANDLE h) : handle(h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { Close(); }
    bool Valid() const { return handle != INVALID_HANDLE_VALUE; }
    // Closes now; false when the close itself failed (a write not yet on disk may be lost).
    bool Close() {
        if (!Valid()) return true;
        const BOOL ok = CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        return ok != FALSE;
    }
    // Gives the handle up to the caller, who closes it.
    HANDLE Release() {
        const HANDLE h = handle;
        handle = INVALID_HANDLE_VALUE;
        return h;
    }
};

enum class FinalName { kNamed, kNotOpened, kNotNamed };

// The file or folder at `path`, opened with no access and full sharing (so
// that links and junctions on the way are followed, and nobody is in the
// way), as GetFinalPathNameByHandleW names it: FILE_NAME_NORMALIZED (8.3
// names made long) and VOLUME_NAME_DOS (the volume's own drive letter or
// \\?\UNC\server\share, so SUBST and mapped letters give way to what they
// stand for).
FinalName FinalPathOf(const std::wstring& path, std::wstring& final_path);

}  // namespace morvane
