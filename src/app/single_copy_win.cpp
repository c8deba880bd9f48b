// The single-copy rule: the key of a configuration, its mutex, and finding
// and raising the panel of the copy that already runs with it.
#include "app/single_copy_win.h"

#include <cstdio>
#include <vector>

#include "ui/windows_ui_win.h"

namespace morvane {
namespace {

constexpr char kPanelClass[] = "MorvaneClass";

std::wstring Widen(const std::string& ansi) {
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), n);
    return wide;
}

// The absolute, upper-cased spelling: file names compare without case on
// Windows, and the invariant mapping does not depend on the user's language.
std::wstring NormalisedPath(const std::string& path) {
    const std::wstring wide = Widen(path);
    std::wstring full(MAX_PATH, L'\0');
    DWORD got = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (got >= full.size()) {
        full.resize(got);
        got = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(got > 0 && got < full.size() ? got : 0);
    if (full.empty()) full = wide;
    std::wstring upper(full.size(), L'\0');
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.c_str(), static_cast<int>(full.size()),
                                upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return n == static_cast<int>(full.size()) ? upper : full;
}

struct PanelSearch {
    uint64_t key;
    HWND found;
};

BOOL CALLBACK MatchPanel(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<PanelSearch*>(data);
    char name[32];
    if (GetClassNameA(window, name, sizeof name) == 0 || lstrcmpA(name, kPanelClass) != 0) return TRUE;
    if (reinterpret_cast<uintptr_t>(GetPropA(window, kInstanceProperty)) != search->key) return TRUE;
    search->found = window;
    return FALSE;
}

// Above every other window, shown, but without taking the focus from whatever
// the user is typing into.
void RaisePanel(HWND panel) {
    SetWindowPos(panel, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

}  // namespace

uint64_t ConfigurationKey(const std::string& config_path) {
    // FNV-1a over the UTF-16 code units.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const wchar_t unit : NormalisedPath(config_path)) {
        hash ^= static_cast<uint16_t>(unit);
        hash *= 0x100000001b3ULL;
    }
    return hash != 0 ? hash : 1;
}

std::wstring CopyMutexName(uint64_t key) {
    wchar_t name[40];
    std::swprintf(name, sizeof name / sizeof name[0], L"Local\\Morvane-%016llx", static_cast<unsigned long long>(key));
    return name;
}

HWND FindRunningPanel(uint64_t key) {
    PanelSearch search{key, nullptr};
    EnumWindows(MatchPanel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void MarkPanel(HWND window, uint64_t key) {
    SetPropA(window, kInstanceProperty, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(key)));
}

CopyClaim::~CopyClaim() {
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
}

bool CopyClaim::Claim(uint64_t key, std::chrono::milliseconds patience) {
    mutex_ = CreateMutexW(nullptr, FALSE, CopyMutexName(key).c_str());
    // Without the mutex the rule cannot be kept; running beats not running.
    if (mutex_ == nullptr) return true;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    DWORD wait_ms = 0;
    for (;;) {
        const DWORD got = WaitForSingleObject(mutex_, wait_ms);
        // An abandoned mutex belonged to a copy that ended without letting go.
        if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
            owned_ = true;
            return true;
        }
        if (got != WAIT_TIMEOUT) return true;
        if (HWND panel = FindRunningPanel(key)) {
            RaisePanel(panel);
            return false;
        }
        // The holder shows no panel: it is starting (its panel comes in a
        // moment) or shutting down (it lets go once its last rows are out).
        if (std::chrono::steady_clock::now() >= deadline) return true;
        wait_ms = 100;
    }
}

}  // namespace morvane
