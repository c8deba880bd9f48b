// Symbolic links for the Windows tests. Wine 8's CreateSymbolicLinkW reports
// success and makes nothing, so under Wine the link is a Unix one, made by
// /bin/ln (Wine starts Unix programs too) between Wine's Unix names of both ends.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/utf.h"

namespace morvane::test {

inline bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine's Unix name of a Windows path; empty when there is none.
inline std::string UnixPath(const std::filesystem::path& path) {
    using Convert = char*(CDECL*)(const wchar_t*);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    char* unix_path = convert != nullptr ? convert(path.wstring().c_str()) : nullptr;
    if (unix_path == nullptr) return {};
    std::string result = unix_path;
    HeapFree(GetProcessHeap(), 0, unix_path);
    return result;
}

// Makes `link` a symbolic link to the existing `target` (a file or a folder).
// Remove a link to a folder before the folder that holds it: under Wine it
// looks like a plain folder, and removing a tree through it never ends.
inline bool MakeSymbolicLink(const std::filesystem::path& link, const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    const bool folder = fs::is_directory(target);
    if (!RunningUnderWine()) {
        constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE, developer mode
        const DWORD kind = folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
        return CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), kind | kUnprivileged) != FALSE &&
               fs::is_symlink(link);
    }
    const std::string from = UnixPath(target);
    const std::string to = UnixPath(link.parent_path()) + "/" + link.filename().string();
    if (from.empty() || to.size() < 2) return false;
    const std::u16string command = Utf8ToUtf16("/bin/ln -s \"" + from + "\" \"" + to + "\"");
    std::wstring line(command.begin(), command.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    // The handle of a Unix process cannot be waited on: wait for the link instead.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(link) && std::chrono::steady_clock::now() < deadline) Sleep(50);
    return fs::exists(link);
}

}  // namespace morvane::test
