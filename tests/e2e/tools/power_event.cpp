// Stands in for the system's power notices in the end-to-end tests: hands the panel of a running
// morvane.exe the message Windows sends before the computer sleeps or after it wakes.
//   power_event.exe suspend  ->  WM_POWERBROADCAST with PBT_APMSUSPEND
//   power_event.exe resume   ->  WM_POWERBROADCAST with PBT_APMRESUMESUSPEND
// Exit 0 once the panel has taken the message, 1 without a panel or when it did not answer in time,
// 2 for a missing or unknown argument.
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    WPARAM event = 0;
    if (std::strcmp(argv[1], "suspend") == 0)
        event = PBT_APMSUSPEND;
    else if (std::strcmp(argv[1], "resume") == 0)
        event = PBT_APMRESUMESUSPEND;
    else
        return 2;
    const HWND panel = FindWindowW(L"MorvaneClass", nullptr);
    if (panel == nullptr) return 1;
    // The system gives a program a limited time to answer before it sleeps; a hung panel fails
    // the test rather than stalling it.
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(panel, WM_POWERBROADCAST, event, 0, SMTO_ABORTIFHUNG, 10000, &answer) == 0) return 1;
    return 0;
}
