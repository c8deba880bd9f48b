// Reports the panel window of a running morvane.exe for the end-to-end tests:
//   window_info.exe  ->  "x y width height exstyle foreground" or exit code 1.
// Runs as a separate Windows process in the same Wine session.
#include <windows.h>

#include <cstdio>

int main() {
    HWND window = FindWindowA("MorvaneClass", "Morvane");
    if (window == nullptr) return 1;
    RECT rect;
    if (!GetWindowRect(window, &rect)) return 1;
    const LONG exstyle = GetWindowLongA(window, GWL_EXSTYLE);
    std::printf("%ld %ld %ld %ld 0x%08lx %d\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                static_cast<unsigned long>(exstyle), GetForegroundWindow() == window ? 1 : 0);
    return 0;
}
