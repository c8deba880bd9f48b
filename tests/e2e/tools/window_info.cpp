// Reports the panel window of a running morvane.exe for the end-to-end tests:
//   window_info.exe             ->  "x y width height exstyle foreground", exit 1 without a panel
//   window_info.exe endsession  ->  tells the panel that the Windows session is ending
//   window_info.exe close       ->  asks the panel to close, as the system would
//   window_info.exe move X Y    ->  moves the panel, as a drag would
//   window_info.exe menu        ->  exit 0 while a popup menu is open
//   window_info.exe shell-restart -> removes the panel's tray icon behind its back and
//                                    broadcasts "TaskbarCreated", as a restarted shell does
//   window_info.exe taskbar-created -> only the broadcast, with the icon still in place
//   window_info.exe quit        ->  posts WM_QUIT to the panel's thread, as another program can
//   window_info.exe count       ->  the number of panels of all running copies
// Runs as a separate Windows process in the same Wine session.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "menu") == 0) {
        const HWND menu = FindWindowA("#32768", nullptr);  // the system's popup menu class
        return menu != nullptr && IsWindowVisible(menu) ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "count") == 0) {  // panels of every running copy
        int panels = 0;
        for (HWND w = FindWindowExA(nullptr, nullptr, "MorvaneClass", nullptr); w != nullptr;
             w = FindWindowExA(nullptr, w, "MorvaneClass", nullptr))
            ++panels;
        std::printf("%d\n", panels);
        return 0;
    }
    HWND window = FindWindowA("MorvaneClass", "Morvane");
    if (window == nullptr) return 1;
    if (argc > 1 && std::strcmp(argv[1], "endsession") == 0) {
        // With a time limit, so that a hung panel fails the test instead of stalling it.
        DWORD_PTR answer = 0;
        const UINT how = SMTO_ABORTIFHUNG | SMTO_BLOCK;
        if (!SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, how, 10000, &answer)) return 1;
        if (!SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, how, 10000, &answer)) return 1;
        return 0;
    }
    if (argc > 1 && (std::strcmp(argv[1], "shell-restart") == 0 || std::strcmp(argv[1], "taskbar-created") == 0)) {
        if (std::strcmp(argv[1], "shell-restart") == 0) {
            NOTIFYICONDATAW icon{};
            icon.cbSize = sizeof icon;
            icon.hWnd = window;
            icon.uID = 1;
            if (!Shell_NotifyIconW(NIM_DELETE, &icon)) return 1;
        }
        DWORD_PTR answer = 0;
        return SendMessageTimeoutA(window, RegisterWindowMessageA("TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 10000,
                                   &answer) ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "close") == 0) return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
    if (argc > 3 && std::strcmp(argv[1], "move") == 0) {
        const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
        return SetWindowPos(window, nullptr, std::atoi(argv[2]), std::atoi(argv[3]), 0, 0, flags) ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "quit") == 0) {
        const DWORD thread = GetWindowThreadProcessId(window, nullptr);
        return thread != 0 && PostThreadMessageA(thread, WM_QUIT, 0, 0) ? 0 : 1;
    }
    RECT rect;
    if (!GetWindowRect(window, &rect)) return 1;
    const LONG exstyle = GetWindowLongA(window, GWL_EXSTYLE);
    std::printf("%ld %ld %ld %ld 0x%08lx %d\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                static_cast<unsigned long>(exstyle), GetForegroundWindow() == window ? 1 : 0);
    return 0;
}
