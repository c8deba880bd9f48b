// Reports the panel window of a running morvane.exe for the end-to-end tests:
//   window_info.exe             ->  "x y width height exstyle foreground", exit 1 without a panel
//   window_info.exe endsession  ->  tells the panel that the Windows session is ending
//   window_info.exe closeapp    ->  asks the panel to close as an installer does through the
//                                    Restart Manager (WM_ENDSESSION with ENDSESSION_CLOSEAPP),
//                                    standing in for the shell meanwhile; exit 3 when the panel
//                                    closed without removing its tray icon, 4 when it stayed
//   window_info.exe close       ->  asks the panel to close, as the system would
//   window_info.exe move X Y    ->  moves the panel, as a drag would
//   window_info.exe menu        ->  exit 0 while a popup menu is open
//   window_info.exe menu-items  ->  the open popup menu's items in UTF-8, one a line: the text,
//                                    a tab and "*" after a checked one, "-" for a separator;
//                                    read inside the menu's process by menu_hook.dll beside this
//                                    program; exit 1 without an open menu or when it cannot be read
//   window_info.exe shell-restart -> removes the panel's tray icon behind its back and
//                                    broadcasts "TaskbarCreated", as a restarted shell does
//   window_info.exe taskbar-created -> only the broadcast, with the icon still in place
//   window_info.exe quit        ->  posts WM_QUIT to the panel's thread, as another program can
//   window_info.exe count       ->  the number of panels of all running copies
//   window_info.exe tray-icon   ->  "width height" of the tray icon bitmap that the panel hands to
//                                    the shell at its next update (stands in for the shell a moment)
//   window_info.exe tray-tip    ->  the tooltip of that update in UTF-8; exit 1 when the update
//                                    did not carry one
//   window_info.exe tray-info SECONDS -> stands in for the shell for SECONDS (1 to 3600) and prints
//                                    each notice the panel shows from its tray icon (a NIM_MODIFY
//                                    with NIF_INFO) as it comes, one line each, in UTF-8, after a
//                                    first line "ready" once the panel's icon is with it:
//                                    "<title>|<text>", with a line break in either written as \n
//                                    and a backslash as \\; flushed at once, so a test can read
//                                    the lines while it runs. Then gives the icon back to the real
//                                    notification area and exits 0, also when no notice came;
//                                    exit 1 without a panel or when the stand-in cannot be made,
//                                    2 for a missing or bad SECONDS
// Runs as a separate Windows process in the same Wine session.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <string>

// The notification area's side of Shell_NotifyIcon under Wine: shell32 sends
// the notification block, then the icon's mask and colour bits, in one
// WM_COPYDATA to the first "Shell_TrayWnd" window. The icon's size, the
// tooltip and the notice's title and text are read. A notice's block comes
// without appended bits (shell32 does not pass the balloon's icon on), but
// any that a later Wine appends are left unread.
struct WineNotifyData {
    LONG window;
    UINT id, flags, callback_message;
    WCHAR tip[128];
    DWORD state, state_mask;
    WCHAR info[256];
    UINT timeout_or_version;
    WCHAR info_title[64];
    DWORD info_flags;
    GUID item;
    UINT width, height, planes, bpp;
};

struct TraySpy {
    int adds = 0;
    int deletes = 0;
    UINT width = 0, height = 0;  // of the icon in the last NIM_MODIFY that carried one
    bool modified = false;
    bool has_tip = false;        // that NIM_MODIFY's flags held NIF_TIP
    WCHAR tip[128] = {};
    bool print_notices = false;  // tray-info: print each notice as it arrives
} tray_spy;

// A fixed field of the block as UTF-8, its line breaks and backslashes escaped
// so that one notice stays on one output line.
std::string EscapedUtf8(const WCHAR* field, size_t size) {
    std::wstring text;
    for (size_t i = 0; i < size && field[i] != L'\0'; ++i) {
        if (field[i] == L'\n')
            text += L"\\n";
        else if (field[i] == L'\\')
            text += L"\\\\";
        else
            text += field[i];
    }
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

void PrintNotice(const WineNotifyData& data) {
    const std::string title = EscapedUtf8(data.info_title, sizeof data.info_title / sizeof(WCHAR));
    const std::string text = EscapedUtf8(data.info, sizeof data.info / sizeof(WCHAR));
    std::printf("%s|%s\n", title.c_str(), text.c_str());
    std::fflush(stdout);
}

LRESULT CALLBACK TraySpyProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_COPYDATA) return DefWindowProcW(window, message, wparam, lparam);
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (copy->cbData < sizeof(WineNotifyData)) return FALSE;
    const auto* data = static_cast<const WineNotifyData*>(copy->lpData);
    if (copy->dwData == NIM_ADD) ++tray_spy.adds;
    if (copy->dwData == NIM_DELETE) ++tray_spy.deletes;
    if (copy->dwData == NIM_MODIFY && (data->flags & NIF_INFO) != 0 && tray_spy.print_notices) PrintNotice(*data);
    if (copy->dwData == NIM_MODIFY && (data->flags & NIF_ICON) != 0) {
        // The block must be followed by exactly the bits of an icon of that size,
        // or the layout read here is not the one that was sent.
        const DWORD mask = (data->width * data->height + 15) / 16 * 2;
        const DWORD colour = (data->planes * data->width * data->height * data->bpp + 15) / 16 * 2;
        if (copy->cbData != sizeof(WineNotifyData) + mask + colour) return FALSE;
        tray_spy.width = data->width;
        tray_spy.height = data->height;
        tray_spy.modified = true;
        tray_spy.has_tip = (data->flags & NIF_TIP) != 0;
        std::memcpy(tray_spy.tip, data->tip, sizeof tray_spy.tip);
        tray_spy.tip[127] = L'\0';
    }
    return TRUE;
}

// Takes the shell's place: a topmost "Shell_TrayWnd" window comes first when
// shell32 looks for the notification area. The panel is told that the shell
// restarted, so it registers its icon here. Returns the stand-in, or null.
HWND StandInForTray(HWND panel) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TraySpyProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Shell_TrayWnd";
    if (!RegisterClassW(&wc)) return nullptr;
    HWND spy = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                               nullptr, wc.hInstance, nullptr);
    if (spy == nullptr) return nullptr;
    if (FindWindowW(L"Shell_TrayWnd", nullptr) != spy) {
        DestroyWindow(spy);
        return nullptr;
    }
    DWORD_PTR answer = 0;
    // The panel's add comes back to this thread while it waits here.
    SendMessageTimeoutA(panel, RegisterWindowMessageA("TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    return spy;
}

// Runs this thread's messages (the panel's notifications among them) until
// `done` or `timeout_ms`.
template <typename Done>
void PumpUntil(Done done, DWORD timeout_ms = 30000) {
    const DWORD deadline = GetTickCount() + timeout_ms;
    while (!done() && static_cast<LONG>(deadline - GetTickCount()) > 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
}

// Ends the stand-in and tells the panel that the shell is back, so that the
// real notification area gets the icon again.
void GiveTrayBack(HWND panel, HWND spy) {
    DestroyWindow(spy);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(panel, RegisterWindowMessageA("TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 10000, &answer);
}

// The panel's next update, as the stand-in shell sees it: the icon and tooltip
// it sends. The real notification area gets the icon back after.
bool SpyOnTray(HWND panel) {
    HWND spy = StandInForTray(panel);
    if (spy == nullptr) return false;
    PumpUntil([] { return tray_spy.modified; });
    GiveTrayBack(panel, spy);
    return tray_spy.adds > 0 && tray_spy.modified;
}

int PrintTrayNotices(HWND panel, const char* seconds_text) {
    const long seconds = seconds_text != nullptr ? std::strtol(seconds_text, nullptr, 10) : 0;
    if (seconds < 1 || seconds > 3600) return 2;
    tray_spy.print_notices = true;
    HWND spy = StandInForTray(panel);
    if (spy == nullptr) return 1;
    // The panel's icon is here now: a test may start what should be told.
    std::printf("ready\n");
    std::fflush(stdout);
    PumpUntil([] { return false; }, static_cast<DWORD>(seconds) * 1000);
    GiveTrayBack(panel, spy);
    return 0;
}

int PrintTrayIconSize(HWND panel) {
    if (!SpyOnTray(panel)) return 1;
    std::printf("%u %u\n", tray_spy.width, tray_spy.height);
    return 0;
}

int PrintTrayTip(HWND panel) {
    if (!SpyOnTray(panel) || !tray_spy.has_tip) return 1;
    char utf8[512];
    if (WideCharToMultiByte(CP_UTF8, 0, tray_spy.tip, -1, utf8, sizeof utf8, nullptr, nullptr) == 0) return 1;
    std::printf("%s\n", utf8);
    return 0;
}

// As the system ends a session: it asks first (the panel must agree), then
// tells; `why` is the lParam of both. With a time limit, so that a hung panel
// fails the test instead of stalling it.
int EndSession(HWND window, LPARAM why, UINT how) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, why, how, 10000, &answer) || answer == FALSE) return 1;
    // A panel that closes on the message may be gone before the answer.
    if (!SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, why, how, 10000, &answer) && IsWindow(window)) return 1;
    return 0;
}

// The request to close, with this process as the shell, so that the panel's
// removal of its icon is seen.
int CloseApp(HWND panel) {
    HWND spy = StandInForTray(panel);
    if (spy == nullptr || tray_spy.adds == 0) return 1;
    // Not SMTO_BLOCK: the panel's removal comes back to this thread while it waits.
    const int sent = EndSession(panel, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG);
    PumpUntil([] { return tray_spy.deletes > 0; });
    DestroyWindow(spy);
    if (sent != 0) return sent;
    if (IsWindow(panel)) return 4;
    return tray_spy.deletes > 0 ? 0 : 3;
}

// menu-items: the reader window that menu_hook.dll sends the items to.
std::wstring menu_lines;
bool menu_read = false;

LRESULT CALLBACK MenuReaderProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_COPYDATA) return DefWindowProcW(window, message, wparam, lparam);
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (copy->dwData != 1 || copy->cbData < sizeof(wchar_t)) return FALSE;
    menu_lines.assign(static_cast<const wchar_t*>(copy->lpData), copy->cbData / sizeof(wchar_t) - 1);
    menu_read = true;
    return TRUE;
}

int PrintMenuItems() {
    const HWND menu = FindWindowA("#32768", nullptr);
    if (menu == nullptr || !IsWindowVisible(menu)) return 1;
    WNDCLASSW wc{};
    wc.lpfnWndProc = MenuReaderProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MorvaneMenuReader";
    if (!RegisterClassW(&wc)) return 1;
    HWND reader = CreateWindowExW(WS_EX_TOOLWINDOW, L"MorvaneMenuReader", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    if (reader == nullptr) return 1;
    // The hook's library, from this program's own folder: the menu's process loads it by this path.
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll(path, length);
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"menu_hook.dll";
    HMODULE library = LoadLibraryW(dll.c_str());
    const auto hook_proc =
        library != nullptr ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library, "ReadMenuHook")))
                           : nullptr;
    const DWORD thread = GetWindowThreadProcessId(menu, nullptr);
    HHOOK hook = hook_proc != nullptr ? SetWindowsHookExW(WH_CALLWNDPROC, hook_proc, library, thread) : nullptr;
    if (hook != nullptr) {
        // The hook runs on the menu's thread before the menu sees the message,
        // and its WM_COPYDATA comes back here while this call waits.
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(menu, RegisterWindowMessageW(L"MorvaneReadMenu"), 0, 0, SMTO_ABORTIFHUNG, 10000, &answer);
        UnhookWindowsHookEx(hook);
    }
    DestroyWindow(reader);
    if (!menu_read) return 1;
    const int size = WideCharToMultiByte(CP_UTF8, 0, menu_lines.data(), static_cast<int>(menu_lines.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, menu_lines.data(), static_cast<int>(menu_lines.size()), utf8.data(), size, nullptr,
                        nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "menu") == 0) {
        const HWND menu = FindWindowA("#32768", nullptr);  // the system's popup menu class
        return menu != nullptr && IsWindowVisible(menu) ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "menu-items") == 0) return PrintMenuItems();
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
    if (argc > 1 && std::strcmp(argv[1], "endsession") == 0)
        return EndSession(window, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG | SMTO_BLOCK);
    if (argc > 1 && std::strcmp(argv[1], "closeapp") == 0) return CloseApp(window);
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
    if (argc > 1 && std::strcmp(argv[1], "tray-icon") == 0) return PrintTrayIconSize(window);
    if (argc > 1 && std::strcmp(argv[1], "tray-tip") == 0) return PrintTrayTip(window);
    if (argc > 1 && std::strcmp(argv[1], "tray-info") == 0) return PrintTrayNotices(window, argc > 2 ? argv[2] : nullptr);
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
