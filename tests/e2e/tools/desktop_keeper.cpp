// Keeps a test session's desktop up between the programs that the end-to-end
// tests start. Wine closes a session's desktop a moment after the last program
// on it ends and starts it again for the next one; starting it once per
// session rather than once per test leaves a busy machine fewer chances to
// stall that start. Shows nothing, and ends with the session.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // A window, even one never shown, ties the process to the desktop.
    const HWND window =
        CreateWindowExW(0, L"STATIC", L"desktop keeper", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
