// The .prom file's calls: a temporary written and forced to disk, then moved
// over the name in one step. A collector never sees a half-written file, and
// a file that a reader holds is left as it was.
#include "metrics/metrics_file_win.h"

#include <windows.h>

#include <string>

#include "platform/handle_win.h"
#include "platform/win_path.h"

namespace morvane {
namespace {

bool WriteAll(OwnedHandle& file, std::string_view bytes) {
    if (!file.Valid()) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 1u << 20 ? 1u << 20 : bytes.size() - done);
        if (!WriteFile(file.handle, bytes.data() + done, chunk, &put, nullptr) || put == 0) return false;
        done += put;
    }
    // On disk before the move: after a crash the name holds the old text or the new, never an empty file.
    if (!FlushFileBuffers(file.handle)) return false;
    return file.Close();
}

bool WriteFlushed(const std::string& path, std::string_view bytes) {
    std::wstring wide;
    if (!FileCallPath(path, wide)) return false;
    // No sharing: nobody reads the temporary while it is being written.
    OwnedHandle file(
        CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return WriteAll(file, bytes);
}

bool RewriteInPlace(const std::string& path, std::string_view bytes) {
    std::wstring wide;
    if (!FileCallPath(path, wide)) return false;
    // Every sharing mode: the reader that kept the file from removal still has
    // it open, and our share mode must admit its access. TRUNCATE_EXISTING
    // never makes a file that is gone.
    OwnedHandle file(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return WriteAll(file, bytes);
}

bool Replace(const std::string& from, const std::string& to) {
    std::wstring wide_from;
    std::wstring wide_to;
    if (!FileCallPath(from, wide_from) || !FileCallPath(to, wide_to)) return false;
    // WRITE_THROUGH: the call returns once the new name is on disk too.
    return MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Remove(const std::string& path) {
    std::wstring wide;
    if (!FileCallPath(path, wide)) return false;
    if (DeleteFileW(wide.c_str())) return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

MetricsFileOps SystemMetricsFileOps() {
    MetricsFileOps ops;
    ops.write_flushed = WriteFlushed;
    ops.replace = Replace;
    ops.remove = Remove;
    ops.rewrite_in_place = RewriteInPlace;
    ops.pause = [](std::chrono::milliseconds pause) { Sleep(static_cast<DWORD>(pause.count())); };
    return ops;
}

}  // namespace morvane
