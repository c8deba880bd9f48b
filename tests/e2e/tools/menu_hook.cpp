// menu_hook.dll: reads the items of an open popup menu from inside the process
// that owns it, for window_info.exe menu-items. A menu's items can only be read
// by its own process under Wine, so window_info hooks the menu's thread with
// this library (WH_CALLWNDPROC), sends the menu window kReadMenuMessage, and
// gets the items back in one WM_COPYDATA: per item a line of UTF-16 text,
// "<text>" or "<text>\t*" when checked, and "-" for a separator.
#include <windows.h>

#include <string>

namespace {

constexpr wchar_t kReaderClass[] = L"MorvaneMenuReader";
constexpr wchar_t kReadMenuMessage[] = L"MorvaneReadMenu";

std::wstring MenuItems(HMENU menu) {
    std::wstring lines;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if ((state & MF_SEPARATOR) != 0) {
            lines += L"-\n";
            continue;
        }
        wchar_t text[256] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        lines += text;
        if ((state & MF_CHECKED) != 0) lines += L"\t*";
        lines += L'\n';
    }
    return lines;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK ReadMenuHook(int code, WPARAM wparam, LPARAM lparam) {
    static const UINT read_menu = RegisterWindowMessageW(kReadMenuMessage);
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && call != nullptr && call->message == read_menu && read_menu != 0) {
        const auto menu = reinterpret_cast<HMENU>(SendMessageW(call->hwnd, MN_GETHMENU, 0, 0));
        HWND reader = FindWindowW(kReaderClass, nullptr);
        if (menu != nullptr && reader != nullptr) {
            const std::wstring lines = MenuItems(menu);
            COPYDATASTRUCT copy{};
            copy.dwData = 1;
            copy.cbData = static_cast<DWORD>((lines.size() + 1) * sizeof(wchar_t));
            copy.lpData = const_cast<wchar_t*>(lines.c_str());
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(reader, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, 5000, &answer);
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}
