// The panel's resolution: the process's DPI awareness, the DPI of the monitor
// the panel opens or sits on, and the move to a monitor of another scaling.
// Every call that newer Windows versions added is looked up at run time, so the
// program still starts on Windows 7, where one resolution holds for every monitor.
#include <cstdint>

#include "ui/windows_ui_win.h"

namespace morvane {
namespace {

// DPI_AWARENESS_CONTEXT and its relatives are newer than the Windows version the
// headers are set to, so their values are spelled out here.
using DpiContext = HANDLE;
const DpiContext kPerMonitorAwareV2 = reinterpret_cast<DpiContext>(static_cast<intptr_t>(-4));
const DpiContext kPerMonitorAware = reinterpret_cast<DpiContext>(static_cast<intptr_t>(-3));
constexpr int kUnaware = 0;                  // DPI_AWARENESS_UNAWARE, PROCESS_DPI_UNAWARE
constexpr int kProcessPerMonitorAware = 2;  // PROCESS_PER_MONITOR_DPI_AWARE
constexpr int kEffectiveDpi = 0;            // MDT_EFFECTIVE_DPI

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    // Through the generic function pointer type, which converts to any other.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

HMODULE User32() { return GetModuleHandleW(L"user32.dll"); }

// shcore.dll (Windows 8.1 and later), from the system folder only, for the
// length of one query.
struct Shcore {
    HMODULE module = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    Shcore() = default;
    Shcore(const Shcore&) = delete;
    Shcore& operator=(const Shcore&) = delete;
    ~Shcore() {
        if (module != nullptr) FreeLibrary(module);
    }
};

// The screen's one resolution, which is all that Windows 7 knows.
int32_t ScreenDpi() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return kBaseDpi;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kBaseDpi;
}

int32_t MonitorDpi(HMONITOR monitor) {
    Shcore shcore;
    using MonitorDpiFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    if (auto monitor_dpi = Lookup<MonitorDpiFn>(shcore.module, "GetDpiForMonitor"); monitor_dpi && monitor) {
        UINT dpi_x = 0;
        UINT dpi_y = 0;
        if (SUCCEEDED(monitor_dpi(monitor, kEffectiveDpi, &dpi_x, &dpi_y)) && dpi_x > 0)
            return static_cast<int32_t>(dpi_x);
    }
    return ScreenDpi();
}

}  // namespace

void DeclareDpiAwareness() {
    HMODULE user32 = User32();
    using ThreadContextFn = DpiContext(WINAPI*)();
    using AwarenessFn = int(WINAPI*)(DpiContext);
    using SetContextFn = BOOL(WINAPI*)(DpiContext);
    const auto thread_context = Lookup<ThreadContextFn>(user32, "GetThreadDpiAwarenessContext");
    const auto awareness_of = Lookup<AwarenessFn>(user32, "GetAwarenessFromDpiAwarenessContext");
    const auto set_context = Lookup<SetContextFn>(user32, "SetProcessDpiAwarenessContext");
    if (thread_context && awareness_of && set_context) {  // Windows 10 1703 and later
        // A manifest that declared any awareness has the last word.
        if (awareness_of(thread_context()) != kUnaware) return;
        if (!set_context(kPerMonitorAwareV2)) set_context(kPerMonitorAware);
        return;
    }
    Shcore shcore;
    using GetAwarenessFn = HRESULT(WINAPI*)(HANDLE, int*);
    using SetAwarenessFn = HRESULT(WINAPI*)(int);
    const auto get_awareness = Lookup<GetAwarenessFn>(shcore.module, "GetProcessDpiAwareness");
    const auto set_awareness = Lookup<SetAwarenessFn>(shcore.module, "SetProcessDpiAwareness");
    if (get_awareness && set_awareness) {  // Windows 8.1 and early Windows 10
        int awareness = kUnaware;
        if (SUCCEEDED(get_awareness(nullptr, &awareness)) && awareness == kUnaware)
            set_awareness(kProcessPerMonitorAware);
        return;
    }
    if (!IsProcessDPIAware()) SetProcessDPIAware();  // Windows 7: the screen's one DPI
}

int32_t DpiAtPoint(int32_t x, int32_t y) { return MonitorDpi(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST)); }

int32_t WindowDpi(HWND window) {
    using WindowDpiFn = UINT(WINAPI*)(HWND);
    if (const auto window_dpi = Lookup<WindowDpiFn>(User32(), "GetDpiForWindow")) {
        const UINT dpi = window_dpi(window);
        if (dpi > 0) return static_cast<int32_t>(dpi);
    }
    return MonitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

void TakeDpiChange(HWND window, AppState& state, WPARAM wparam, LPARAM lparam) {
    const int32_t dpi = LOWORD(wparam);  // the same across and down
    if (dpi > 0) state.dpi.store(dpi);
    // The system's rectangle keeps the panel under the mouse while it is dragged
    // across; the monitor thread's next frame is drawn at the new scale.
    if (const auto* suggested = reinterpret_cast<const RECT*>(lparam)) {
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace morvane
