// The notification-area icon: drawn at run time in the colour of the worst
// target, with every target's latest value in its tooltip, and the notices of
// targets that changed state, kept while the shell cannot show them. The
// update and the notices run on the monitor thread, the add and the removal on
// the window thread; tray_mutex keeps them apart so that the icon handle is
// destroyed exactly once and kept news is shown once.
#include "ui/gdiplus_win.h"  // windows.h first: shellapi.h needs it

#include <mmsystem.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "state/pending_news.h"
#include "notice/alert_notice.h"
#include "notice/notice_sound.h"
#include "ui/tray_model.h"
#include "ui/windows_ui_win.h"

namespace morvane {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is handed to Windows as wchar_t");
static_assert(sizeof(NOTIFYICONDATAW) == 976, "the shell expects the full 64-bit notification block");

int32_t ScreenIconSize() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return 16;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return IconSizeForDpi(dpi);
}

NOTIFYICONDATAW BaseBlock(HWND window) {
    NOTIFYICONDATAW block;
    std::memset(&block, 0, sizeof block);
    block.cbSize = sizeof(NOTIFYICONDATAW);
    block.hWnd = window;
    block.uID = 1;
    return block;
}

void CopyTip(NOTIFYICONDATAW& block, const std::u16string& tip) {
    lstrcpynW(block.szTip, reinterpret_cast<const wchar_t*>(tip.c_str()), static_cast<int>(kTrayTipMaxChars + 1));
}

// The block that registers the icon: callback message, current (or stock) icon
// and the initial tooltip.
NOTIFYICONDATAW RegistrationBlock(HWND window, const AppState& state) {
    NOTIFYICONDATAW block = BaseBlock(window);
    block.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    block.uCallbackMessage = WM_APP_TRAY;
    block.hIcon = state.tray_icon != nullptr ? static_cast<HICON>(state.tray_icon) : LoadIconW(nullptr, IDI_APPLICATION);
    CopyTip(block, std::u16string(Text(state.language.load(), TextId::kTrayInitialTip)));
    return block;
}

// Only an icon the shell shows is owned: once registration has failed, the
// removal at window destruction has nothing to remove and would leave it.
void DropIcon(AppState& state) {
    if (state.tray_icon != nullptr) DestroyIcon(static_cast<HICON>(state.tray_icon));
    state.tray_icon = nullptr;
    state.tray_added = false;
}

// The status icon at `s` x `s` pixels; caller owns it.
HICON DrawStatusIcon(int32_t s, bool any_lost, bool any_slow) {
    DibSurface colour(s, s);
    if (!colour.Valid()) return nullptr;
    {
        GraphicsOwner g(colour.memory);
        if (g.graphics == nullptr) return nullptr;
        GdipSetSmoothingMode(g.graphics, SmoothingModeAntiAlias);
        PlayDrawList(g.graphics, BuildStatusIconFrame(s, any_lost, any_slow));
    }
    // CreateIconIndirect reads the bitmaps, which it may not do while one is
    // still selected into a DC.
    colour.Deselect();
    // An all-zero mask: every pixel comes from the colour bitmap and its alpha.
    // Monochrome rows are padded to 16 bits.
    const std::vector<uint8_t> mask_bits(static_cast<size_t>((s + 15) / 16 * 2 * s), 0);
    HBITMAP mask = CreateBitmap(s, s, 1, 1, mask_bits.data());
    if (mask == nullptr) return nullptr;
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = colour.bitmap;
    HICON icon = CreateIconIndirect(&info);  // copies both bitmaps
    DeleteObject(mask);
    return icon;
}

// One notice from the icon, with the status icon of its worst change, drawn at
// the large size that NIIF_LARGE_ICON asks for. True when the shell took it.
bool SendNoticeLocked(HWND window, const AlertNotice& notice) {
    HICON balloon = DrawStatusIcon(GetSystemMetrics(SM_CXICON), notice.any_down, notice.any_slow);
    NOTIFYICONDATAW block = BaseBlock(window);
    // Only the notice: no NIF_ICON or NIF_TIP, so the icon and its tooltip
    // stay as the cycle left them. Not NIF_REALTIME: the shell would drop
    // a notice that comes while the previous one is still on screen, and
    // "back up" a few seconds after "down" must not be lost.
    block.uFlags = NIF_INFO;
    const std::u16string title = CutWithEllipsis(notice.title, kNoticeTitleMaxUnits);
    const std::u16string text = CutWithEllipsis(notice.text, kNoticeTextMaxUnits);
    lstrcpynW(block.szInfoTitle, reinterpret_cast<const wchar_t*>(title.c_str()), ARRAYSIZE(block.szInfoTitle));
    lstrcpynW(block.szInfo, reinterpret_cast<const wchar_t*>(text.c_str()), ARRAYSIZE(block.szInfo));
    if (balloon != nullptr) {
        block.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
        block.hBalloonIcon = balloon;
    } else {
        // The stock icons still tell bad news from good.
        block.dwInfoFlags = notice.any_down || notice.any_slow ? NIIF_WARNING : NIIF_INFO;
    }
    const bool shown = Shell_NotifyIconW(NIM_MODIFY, &block) != FALSE;
    if (balloon != nullptr) DestroyIcon(balloon);  // the shell copied it during the call
    return shown;
}

// Everything kept, as one notice; what the shell refuses stays kept.
void SendNewsLocked(HWND window, AppState& state) {
    const NewsRound round = PendingRound(state.tray_news);
    const std::optional<AlertNotice> notice = BuildAlertNotice(round.events, round.targets, state.language.load());
    NoteNoticeTried(state.tray_news, !notice || SendNoticeLocked(window, *notice));
}

// The one-off notices kept while they could not be shown, oldest first; a
// refusal leaves it and the newer ones for a later try.
void SendOneOffsLocked(HWND window, AppState& state) {
    auto& kept = state.tray_news.one_offs;
    size_t shown = 0;
    while (shown < kept.size()) {
        const KeptNotice& k = kept[shown];
        if (!SendNoticeLocked(window, AlertNotice{k.title, k.text, k.any_down, k.any_slow})) break;
        ++shown;
    }
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(shown));
}

// Registers the icon, drawing it first when there is none. With `or_modify`, a
// shell that refuses the add because it still has the icon gets a modify.
// The news kept meanwhile is shown as soon as the icon is in.
void RegisterLocked(HWND window, AppState& state, bool or_modify) {
    if (state.tray_icon == nullptr) state.tray_icon = MakeStatusIcon(false, false);
    NOTIFYICONDATAW block = RegistrationBlock(window, state);
    if (Shell_NotifyIconW(NIM_ADD, &block) || (or_modify && Shell_NotifyIconW(NIM_MODIFY, &block))) {
        state.tray_added = true;
        NoteIconBack(state.tray_news);
        if (HasNews(state.tray_news)) SendNewsLocked(window, state);
        SendOneOffsLocked(window, state);
    } else {
        DropIcon(state);
    }
}

}  // namespace

HICON MakeStatusIcon(bool any_lost, bool any_slow) { return DrawStatusIcon(ScreenIconSize(), any_lost, any_slow); }

bool AddTrayIcon(HWND window, AppState& state) {
    std::lock_guard<std::mutex> lock(state.tray_mutex);
    if (!state.tray_added) RegisterLocked(window, state, false);
    return state.tray_added;
}

bool ReaddTrayIcon(HWND window, AppState& state) {
    std::lock_guard<std::mutex> lock(state.tray_mutex);
    state.tray_added = false;
    // The same broadcast also follows a change of the screen's resolution, when
    // the shell still has the icon and refuses to add it twice: then it is ours
    // as before, and a modify keeps it current.
    RegisterLocked(window, state, true);
    return state.tray_added;
}

void AllowTaskbarCreated(HWND window, UINT taskbar_created) {
    // An elevated process gets no messages from the shell's lower integrity
    // level (UIPI) unless it lets them in. Looked up at run time: Windows 7
    // has it, and without it there is no such filter to pass.
    using FilterFn = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr || taskbar_created == 0) return;
    const auto allow =
        reinterpret_cast<FilterFn>(reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilterEx")));
    if (allow != nullptr) allow(window, taskbar_created, MSGFLT_ALLOW, nullptr);
}

void UpdateTray(HWND window, AppState* state, const std::vector<TargetStatus>& rows) {
    if (state == nullptr || rows.empty()) return;
    {
        // No icon to change: the retry timer or the shell's broadcast adds it,
        // never a cycle behind their back, and nothing is drawn for nothing.
        std::lock_guard<std::mutex> lock(state->tray_mutex);
        if (!state->tray_added) return;
    }
    const TraySummary summary = SummarizeTray(rows, state->language.load());
    HICON fresh = MakeStatusIcon(summary.any_lost, summary.any_slow);

    std::lock_guard<std::mutex> lock(state->tray_mutex);
    if (!state->tray_added) {
        if (fresh != nullptr) DestroyIcon(fresh);
        return;
    }
    NOTIFYICONDATAW block = BaseBlock(window);
    HICON old = nullptr;
    if (fresh != nullptr) {
        old = static_cast<HICON>(state->tray_icon);
        state->tray_icon = fresh;
        block.hIcon = fresh;
        block.uFlags = NIF_ICON | NIF_TIP;
    } else {
        block.hIcon = static_cast<HICON>(state->tray_icon);
        block.uFlags = NIF_TIP;
    }
    CopyTip(block, summary.tooltip);
    Shell_NotifyIconW(NIM_MODIFY, &block);
    if (old != nullptr) DestroyIcon(old);  // only once the shell holds the new one
    // A notice the shell refused last round gets its one more try.
    if (RetryDue(state->tray_news)) SendNewsLocked(window, *state);
    SendOneOffsLocked(window, *state);
}

void ShowTrayNotice(HWND window, AppState& state, const AlertNotice& notice) {
    std::lock_guard<std::mutex> lock(state.tray_mutex);
    // Told once by whoever noticed: without the icon, or refused, it waits
    // for the icon's return or the next round's tray update.
    const bool first_in_line = state.tray_added && state.tray_news.one_offs.empty();
    if (first_in_line && SendNoticeLocked(window, notice)) return;
    KeepOneOff(state.tray_news, KeptNotice{notice.title, notice.text, notice.any_down, notice.any_slow});
    // Behind others kept before it, it goes after them; just refused, it waits.
    if (state.tray_added && !first_in_line) SendOneOffsLocked(window, state);
}

void TellTrayNews(HWND window, AppState& state, const std::vector<AlertEvent>& events,
                  const std::vector<Target>& targets, bool sound_on, const std::function<void()>& play_sound) {
    const std::optional<AlertNotice> live = BuildAlertNotice(events, targets, state.language.load());
    if (!live) return;
    // At once, whether or not the notice can be shown: the sound is what
    // reaches a user whose notices the shell is holding back.
    if (NoticeSounds(*live, sound_on) && play_sound) play_sound();
    std::lock_guard<std::mutex> lock(state.tray_mutex);
    KeepNews(state.tray_news, events, targets);
    // Anything still kept from before goes out in the same notice.
    if (state.tray_added) SendNewsLocked(window, state);
}

void PlayAlertSound() {
    // The system's own sound by its alias: no file of ours, and silence
    // rather than the default beep when the user's sound scheme has none.
    // Asynchronous, so the monitor thread does not wait for it.
    PlaySoundW(reinterpret_cast<LPCWSTR>(SND_ALIAS_SYSTEMEXCLAMATION), nullptr, SND_ALIAS_ID | SND_ASYNC | SND_NODEFAULT);
}

void RemoveTrayIcon(HWND window, AppState& state) {
    std::lock_guard<std::mutex> lock(state.tray_mutex);
    if (!state.tray_added) return;
    NOTIFYICONDATAW block = BaseBlock(window);
    Shell_NotifyIconW(NIM_DELETE, &block);
    DropIcon(state);
}

}  // namespace morvane
