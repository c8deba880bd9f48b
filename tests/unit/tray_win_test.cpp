// The tray icon against a shell that is not ready: the panel's window with a
// stand-in for Shell_NotifyIconW that refuses adds for a while, the retry timer
// that brings the icon in and then stops, the cycle's update that leaves a
// missing icon alone, and the message filter that lets the shell's
// "TaskbarCreated" broadcast through to an elevated panel.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "gdiplus_session_win.h"
#include "import_swap_win.h"

#include "app/program_win.h"
#include "state/app_state.h"
#include "ui/windows_ui_win.h"

extern "C" decltype(Shell_NotifyIconW)* __imp_Shell_NotifyIconW;
extern "C" decltype(CreateIconIndirect)* __imp_CreateIconIndirect;
extern "C" decltype(DestroyIcon)* __imp_DestroyIcon;
extern "C" decltype(GetProcAddress)* __imp_GetProcAddress;

namespace morvane {
namespace {

using test::ImportSwap;

// The shell's side: one icon slot, and a number of adds still to refuse.
struct FakeShell {
    int refuse_adds = 0;
    int adds = 0;  // calls, refused or not
    int modifies = 0;
    int deletes = 0;
    bool has_icon = false;
    HWND owner = nullptr;
} shell;

BOOL WINAPI FakeNotifyIcon(DWORD what, PNOTIFYICONDATAW data) {
    switch (what) {
        case NIM_ADD:
            ++shell.adds;
            if (shell.has_icon || shell.refuse_adds > 0) {
                if (shell.refuse_adds > 0) --shell.refuse_adds;
                return FALSE;
            }
            shell.has_icon = true;
            shell.owner = data->hWnd;
            return TRUE;
        case NIM_MODIFY:
            ++shell.modifies;
            return shell.has_icon ? TRUE : FALSE;
        case NIM_DELETE: {
            ++shell.deletes;
            const bool had = shell.has_icon;
            shell.has_icon = false;
            return had ? TRUE : FALSE;
        }
        default:
            return FALSE;
    }
}

// Icons made and destroyed by the program, to show that none is left behind.
decltype(CreateIconIndirect)* real_create_icon = nullptr;
decltype(DestroyIcon)* real_destroy_icon = nullptr;
int icons_made = 0;
int icons_destroyed = 0;
HICON WINAPI CountCreateIcon(PICONINFO info) {
    HICON icon = real_create_icon(info);
    if (icon != nullptr) ++icons_made;
    return icon;
}
BOOL WINAPI CountDestroyIcon(HICON icon) {
    const BOOL done = real_destroy_icon(icon);
    if (done) ++icons_destroyed;
    return done;
}

// Every test runs with the stand-in shell and the icon count in place.
class TrayIcon : public ::testing::Test {
protected:
    void SetUp() override {
        shell = {};
        icons_made = icons_destroyed = 0;
        real_create_icon = create_.original();
        real_destroy_icon = destroy_.original();
        app_.window_width = kWindowWidth;
        app_.window_height = kRowHeight + kHintHeight;  // config_path empty: closing writes nothing
    }
    HWND Open() { return window_ = CreateHudWindow(GetModuleHandleA(nullptr), app_); }
    void Close() {
        if (window_ != nullptr) DestroyWindow(window_);
        window_ = nullptr;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {  // the quit message too
        }
    }
    void TearDown() override { Close(); }

    // Runs the window's messages, timers included, until `done` or the deadline.
    template <typename Done>
    bool PumpUntil(Done done, DWORD timeout_ms) {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > timeout_ms) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        }
        return true;
    }
    bool Added() {
        std::lock_guard<std::mutex> lock(app_.tray_mutex);
        return app_.tray_added;
    }
    static std::vector<TargetStatus> Rows() {
        std::vector<TargetStatus> rows(1);
        rows[0].label = u"Local";
        rows[0].host = "127.0.0.1";
        rows[0].last_ms = 5;
        rows[0].samples = {5};
        return rows;
    }

    ImportSwap<decltype(Shell_NotifyIconW)> notify_{__imp_Shell_NotifyIconW, FakeNotifyIcon};
    ImportSwap<decltype(CreateIconIndirect)> create_{__imp_CreateIconIndirect, CountCreateIcon};
    ImportSwap<decltype(DestroyIcon)> destroy_{__imp_DestroyIcon, CountDestroyIcon};
    AppState app_;
    HWND window_ = nullptr;
};

// The shell refuses the first two adds, as at logon before it is ready; the
// cycle's updates meanwhile neither add the icon nor draw one; the timer adds
// it at its second tick and then stops.
TEST_F(TrayIcon, RefusedAddIsRetriedOnTheTimerUntilTheShellTakesIt) {
    shell.refuse_adds = 2;
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(Added());
    const int made_before_updates = icons_made;
    for (int i = 0; i < 3; ++i) UpdateTray(window_, &app_, Rows());
    EXPECT_EQ(shell.adds, 1);
    EXPECT_EQ(shell.modifies, 0);
    EXPECT_EQ(icons_made, made_before_updates);

    ASSERT_TRUE(PumpUntil([&] { return Added(); }, 30000)) << "adds tried: " << shell.adds;
    EXPECT_EQ(shell.adds, 3);
    EXPECT_EQ(shell.owner, window_);
    EXPECT_FALSE(KillTimer(window_, kTrayRetryTimer)) << "the retry timer still runs after the add";
    UpdateTray(window_, &app_, Rows());
    EXPECT_EQ(shell.modifies, 1);

    Close();
    EXPECT_EQ(shell.deletes, 1);
    EXPECT_FALSE(shell.has_icon);
    EXPECT_GE(icons_made, 4);  // one per add tried, one for the update
    EXPECT_EQ(icons_destroyed, icons_made);
}

// A shell that refuses the icon for a long time is asked again at every tick,
// however many; its "TaskbarCreated" broadcast, once it is ready, adds the icon
// at once and ends the retries.
TEST_F(TrayIcon, RetriesGoOnUntilTheShellTakesTheIconOrAnnouncesItself) {
    shell.refuse_adds = 1000;
    ASSERT_NE(Open(), nullptr);
    constexpr int kTicks = 200;  // far more than a minute's worth
    for (int tick = 0; tick < kTicks; ++tick) SendMessageA(window_, WM_TIMER, kTrayRetryTimer, 0);
    EXPECT_EQ(shell.adds, 1 + kTicks);
    EXPECT_FALSE(Added());
    // Still armed for the next try (killed to look, then armed again).
    EXPECT_TRUE(KillTimer(window_, kTrayRetryTimer)) << "the retries stopped while the icon is missing";
    SetTimer(window_, kTrayRetryTimer, kTrayRetryIntervalMs, nullptr);
    EXPECT_EQ(icons_destroyed, icons_made);

    shell.refuse_adds = 0;
    SendMessageA(window_, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_TRUE(Added());
    EXPECT_TRUE(shell.has_icon);
    EXPECT_FALSE(KillTimer(window_, kTrayRetryTimer)) << "the retry timer still runs after the add";
    EXPECT_EQ(icons_destroyed, icons_made - 1);  // the one the shell shows
    Close();
    EXPECT_EQ(icons_destroyed, icons_made);
}

// ChangeWindowMessageFilterEx as the panel finds it: there (Windows 7 and
// later), or not.
struct FilterCall {
    HWND window;
    UINT message;
    DWORD action;
    void* info;
};
std::vector<FilterCall> filter_calls;
bool filter_present = true;
decltype(GetProcAddress)* real_get_proc = nullptr;

BOOL WINAPI FakeFilter(HWND window, UINT message, DWORD action, void* info) {
    filter_calls.push_back({window, message, action, info});
    return TRUE;
}

FARPROC WINAPI FindFakeFilter(HMODULE module, LPCSTR name) {
    // Names below 0x10000 are ordinals.
    if (reinterpret_cast<uintptr_t>(name) > 0xFFFF && std::strcmp(name, "ChangeWindowMessageFilterEx") == 0)
        return filter_present ? reinterpret_cast<FARPROC>(reinterpret_cast<void*>(FakeFilter)) : nullptr;
    return real_get_proc(module, name);
}

TEST_F(TrayIcon, TheShellsBroadcastIsLetThroughTheMessageFilter) {
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "filter function present" : "no filter function");
        filter_present = present;
        filter_calls.clear();
        shell = {};
        {
            ImportSwap<decltype(GetProcAddress)> lookup(__imp_GetProcAddress, FindFakeFilter);
            real_get_proc = lookup.original();
            ASSERT_NE(Open(), nullptr);
        }
        EXPECT_TRUE(Added());
        ASSERT_EQ(filter_calls.size(), present ? 1u : 0u);
        if (present) {
            EXPECT_EQ(filter_calls[0].window, window_);
            EXPECT_EQ(filter_calls[0].message, RegisterWindowMessageA("TaskbarCreated"));
            EXPECT_EQ(filter_calls[0].action, static_cast<DWORD>(MSGFLT_ALLOW));
            EXPECT_EQ(filter_calls[0].info, nullptr);
        }
        Close();
    }
}

}  // namespace
}  // namespace morvane
