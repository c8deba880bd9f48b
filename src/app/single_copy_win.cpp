// The single-copy rule: the key of a configuration, its mutex, and finding
// and raising the panel of the copy that already runs with it.
#include "app/single_copy_win.h"

#include <cstdio>
#include <vector>

#include "platform/handle_win.h"
#include "platform/win_path.h"
#include "ui/windows_ui_win.h"

namespace morvane {
namespace {

constexpr char kPanelClass[] = "MorvaneClass";


std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (got >= full.size()) {
        full.resize(got);
        got = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(got > 0 && got < full.size() ? got : 0);
    return full.empty() ? path : full;
}

// The folder as the system names it at the end of every link. The handle is
// opened on the folder itself, so symbolic links and junctions on the way are
// already followed; FILE_NAME_NORMALIZED turns 8.3 short names into long ones.
// VOLUME_NAME_DOS names the volume by its own drive letter (or \\?\UNC\server\share),
// so a SUBST or mapped drive letter gives way to the drive it stands for;
// VOLUME_NAME_GUID would fail outright on a network share. Minimal access and
// full sharing: the folder may be open anywhere else.
bool FinalFolderPath(const std::wstring& folder, std::wstring& final_path) {
    if (FinalPathOf(folder, final_path) != FinalName::kNamed) return false;
    // The same spelling as GetFullPathNameW gives, so that a folder that cannot be
    // opened (the fallback below) still meets itself when it can be again.
    if (final_path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        final_path.replace(0, 8, L"\\\\");
    } else if (final_path.rfind(L"\\\\?\\", 0) == 0) {
        final_path.erase(0, 4);
    }
    return true;
}

// Upper case with the invariant mapping: names compare without case on Windows,
// and the mapping must not depend on the user's language.
std::wstring Upper(const std::wstring& text) {
    std::wstring upper(text.size(), L'\0');
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()),
                                upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return n == static_cast<int>(text.size()) ? upper : text;
}

// config.ini named through its folder's identity: every way of reaching that
// folder (case, / or \, "..", a short name, a link or junction, a SUBST or
// mapped drive) gives one spelling. When the folder cannot be opened, the
// absolute spelling of the path is the best there is.
std::wstring IdentityOf(const std::string& config_path) {
    std::wstring wide;
    if (!WidenPath(config_path, wide)) wide.clear();  // the executable's own path is always UTF-8
    const std::wstring full = FullPath(wide);
    const size_t slash = full.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return Upper(full);
    // "C:\config.ini": the folder is the root, "C:\", not the drive's current folder "C:".
    const bool root = slash > 0 && full[slash - 1] == L':';
    const std::wstring folder = full.substr(0, root ? slash + 1 : slash);
    std::wstring final_folder;
    if (!FinalFolderPath(folder, final_folder)) return Upper(full);
    if (final_folder.empty() || final_folder.back() != L'\\') final_folder += L'\\';
    return Upper(final_folder + full.substr(slash + 1));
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
// the user is typing into. The panel belongs to another copy: a synchronous
// SetWindowPos waits for that copy's thread to answer, forever if it is hung;
// SWP_ASYNCWINDOWPOS leaves the request in its queue and returns.
void RaisePanel(HWND panel) {
    SetWindowPos(panel, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
    // Then a second at most for the running copy to get to it (the empty message
    // queues up behind the request), so that this copy ends with the panel on
    // top already; one hung for seconds is not waited for at all.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(panel, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &ignored);
}

}  // namespace

uint64_t ConfigurationKey(const std::string& config_path) {
    // FNV-1a over the UTF-16 code units.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const wchar_t unit : IdentityOf(config_path)) {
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
