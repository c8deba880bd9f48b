// Naming a file by its handle, shared by the config save and the single-copy key.
#include "platform/handle_win.h"

namespace morvane {

FinalName FinalPathOf(const std::wstring& path, std::wstring& final_path) {
    // FILE_FLAG_BACKUP_SEMANTICS: without it CreateFileW refuses folders.
    OwnedHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) return FinalName::kNotOpened;
    constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD size = GetFinalPathNameByHandleW(file.handle, nullptr, 0, kFlags);  // with the NUL
    if (size == 0) return FinalName::kNotNamed;
    final_path.assign(size, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(file.handle, final_path.data(), size, kFlags);
    if (n == 0 || n >= size) return FinalName::kNotNamed;
    final_path.resize(n);
    return FinalName::kNamed;
}

}  // namespace morvane
