// The per-user Run entry behind "start with Windows": one REG_SZ value in
// HKEY_CURRENT_USER's Run key, read and written as UTF-16 so that a folder with
// any characters survives, whatever the system's code page.
#include "platform/autostart_win.h"

#include <windows.h>

#include "platform/autostart.h"
#include "platform/utf.h"
#include "platform/win_path.h"

namespace morvane {

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValueName[] = L"Morvane";

struct OwnedKey {
    HKEY key = nullptr;
    OwnedKey() = default;
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;
    ~OwnedKey() {
        if (key != nullptr) RegCloseKey(key);
    }
};

enum class Entry {
    kNone,       // missing, of another type, unreadable, or naming another program
    kStarts,     // starts `exe_path`
    kTooLong,    // names `exe_path`, but too long for the system to start it
};

// What the open Run key's value does for `exe_path`.
Entry EntryFor(HKEY run, const std::string& exe_path) {
    std::wstring command;
    DWORD size = 0;
    // The value may grow between the two calls: ask again until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // RRF_RT_REG_SZ also accepts a REG_EXPAND_SZ entry, expanded.
        LONG result = RegGetValueW(run, nullptr, kValueName, RRF_RT_REG_SZ, nullptr, nullptr, &size);
        if (result != ERROR_SUCCESS) return Entry::kNone;
        command.assign(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(command.size() * sizeof(wchar_t));
        result = RegGetValueW(run, nullptr, kValueName, RRF_RT_REG_SZ, nullptr, command.data(), &size);
        if (result == ERROR_SUCCESS) {
            command.resize(command.find(L'\0'));
            const std::string text = Utf16ToUtf8(std::u16string(command.begin(), command.end()));
            if (!CommandStartsExe(text, exe_path)) return Entry::kNone;
            return RunCommandFits(text) ? Entry::kStarts : Entry::kTooLong;
        }
        if (result != ERROR_MORE_DATA) return Entry::kNone;
    }
    return Entry::kNone;
}

}  // namespace

bool StartsWithWindows(const std::string& exe_path_utf8) {
    OwnedKey run;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &run.key) != ERROR_SUCCESS) return false;
    return EntryFor(run.key, exe_path_utf8) == Entry::kStarts;
}

bool SetStartWithWindows(bool on, const std::string& exe_path_utf8) {
    // The path alone first: an empty or broken one would still make a command.
    std::wstring command;
    if (!WidenPath(exe_path_utf8, command) || !WidenPath(AutostartCommand(exe_path_utf8), command)) return false;
    OwnedKey run;
    constexpr REGSAM kAccess = KEY_QUERY_VALUE | KEY_SET_VALUE;
    if (!on) {
        const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, kAccess, &run.key);
        if (opened == ERROR_FILE_NOT_FOUND) return true;  // no Run key: nothing starts at logon
        if (opened != ERROR_SUCCESS) return false;
        if (EntryFor(run.key, exe_path_utf8) == Entry::kNone) return true;
        const LONG deleted = RegDeleteValueW(run.key, kValueName);
        if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) return false;
        return EntryFor(run.key, exe_path_utf8) == Entry::kNone;
    }
    // Written, it would never start: refused before the key is touched.
    if (!RunCommandFits(AutostartCommand(exe_path_utf8))) return false;
    // A fresh profile may have no Run key yet.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, nullptr, &run.key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    if (EntryFor(run.key, exe_path_utf8) == Entry::kStarts) return true;
    const DWORD bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));  // with the closing NUL
    if (RegSetValueExW(run.key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()), bytes) !=
        ERROR_SUCCESS) {
        return false;
    }
    return EntryFor(run.key, exe_path_utf8) == Entry::kStarts;
}

}  // namespace morvane
