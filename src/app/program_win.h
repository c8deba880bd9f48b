// The program's run as a function, so that tests can start it with a window
// factory or a probe of their own (the entry point only passes the defaults).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "state/app_state.h"

namespace morvane {

struct ProgramHooks {
    std::string exe_dir;  // empty: the executable's own folder
    std::function<HWND(HINSTANCE, AppState&)> create_window;                      // empty: CreateHudWindow
    std::function<int32_t(const std::string& host, int32_t timeout_ms)> probe;  // empty: ProbeTargetHost
    // The services the run needs before its window, each stopped only when it started.
    std::function<bool()> start_winsock;                 // empty: WSAStartup for version 2.2
    std::function<void()> stop_winsock;                  // empty: WSACleanup
    std::function<bool(ULONG_PTR& token)> start_gdiplus;  // empty: GdiplusStartup
    std::function<void(ULONG_PTR token)> stop_gdiplus;    // empty: GdiplusShutdown
};

// The layered, topmost tool window of the panel, at the configured position.
HWND CreateHudWindow(HINSTANCE instance, AppState& app);

// Start-up, message loop and shutdown. Returns the exit code: 0 after a normal
// run, 1 when Winsock or GDI+ would not start or the window could not be created.
int RunProgram(HINSTANCE instance, const ProgramHooks& hooks);

}  // namespace morvane
