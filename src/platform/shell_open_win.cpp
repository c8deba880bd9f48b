// The shell calls behind the tray's "open" commands.
#include <windows.h>
#include <objbase.h>  // COINIT_* (left out by WIN32_LEAN_AND_MEAN)
#include <shellapi.h>

#include "platform/shell_open_win.h"
#include "platform/win_path.h"

namespace morvane {

bool ShellRun(const wchar_t* verb, const std::wstring& file, const std::wstring& parameters) {
    // The shell may hand the file to a handler that runs through COM, so the
    // calling thread should have COM. The program links no COM library
    // otherwise, hence the look-up by name.
    using CoInit = HRESULT(WINAPI*)(LPVOID, DWORD);
    using CoUninit = void(WINAPI*)();
    HMODULE ole = LoadLibraryW(L"ole32.dll");
    const auto co_init = ole ? reinterpret_cast<CoInit>(reinterpret_cast<void*>(GetProcAddress(ole, "CoInitializeEx"))) : nullptr;
    const auto co_uninit = ole ? reinterpret_cast<CoUninit>(reinterpret_cast<void*>(GetProcAddress(ole, "CoUninitialize"))) : nullptr;
    const bool com = co_init != nullptr && co_uninit != nullptr &&
                     SUCCEEDED(co_init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, verb, file.c_str(), parameters.empty() ? nullptr : parameters.c_str(), nullptr, SW_SHOWNORMAL));
    if (com) co_uninit();
    if (ole != nullptr) FreeLibrary(ole);
    return result > 32;  // smaller values are error codes
}

bool OpenInEditor(const std::string& path) {
    // The shell takes the path as the user would type it, so never in its
    // extended-length form.
    std::wstring wide;
    if (!WidenPath(path, wide)) return false;
    // A .ini file may have no "edit" handler on a machine, or no handler at all.
    return ShellRun(L"edit", wide, L"") || ShellRun(L"open", wide, L"") ||
           ShellRun(L"open", L"notepad.exe", L"\"" + wide + L"\"");
}

}  // namespace morvane
