// The cycle's notice as the shell receives it, with a stand-in for
// Shell_NotifyIconW: only the notice's fields (never the icon or tooltip),
// the title and text cut to the shell's fields, a large status icon of the
// worst change that is destroyed after the call, the stock icons when none
// can be drawn, and no call while the shell has no icon of ours. News that
// could not be shown comes as one notice when the icon is back; a refused
// notice is tried once more at the next round; alert_sound plays the system's
// sound once per round of bad news.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <mmsystem.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gdiplus_session_win.h"
#include "import_swap_win.h"

#include "state/app_state.h"
#include "notice/alert_notice.h"
#include "ui/draw_ops.h"
#include "ui/windows_ui_win.h"

extern "C" decltype(Shell_NotifyIconW)* __imp_Shell_NotifyIconW;
extern "C" decltype(CreateIconIndirect)* __imp_CreateIconIndirect;
extern "C" decltype(PlaySoundW)* __imp_PlaySoundW;

namespace morvane {
namespace {

using test::ImportSwap;

// Opaque pixels of the balloon icon in each status colour, counted while the
// shell has it.
struct ColourCount {
    int green = 0, amber = 0, red = 0;
};

struct ShellCall {
    DWORD what;
    NOTIFYICONDATAW block;
    bool icon_valid = false;  // hBalloonIcon could be read during the call
    LONG icon_width = 0;
    ColourCount colours;
};
std::vector<ShellCall> calls;
int refuse_notices = 0;  // notices the shell refuses next, as a busy or restarting shell does

bool Near(uint8_t a, uint32_t b) { return std::abs(static_cast<int>(a) - static_cast<int>(b & 0xFF)) <= 12; }

ColourCount CountColours(HICON icon, bool& valid, LONG& width) {
    ColourCount count;
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return count;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    valid = true;
    width = bitmap.bmWidth;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    for (const uint32_t p : pixels) {
        if ((p >> 24) != 0xFF) continue;
        const auto is = [p](Argb c) {
            return Near(static_cast<uint8_t>(p >> 16), c >> 16) && Near(static_cast<uint8_t>(p >> 8), c >> 8) &&
                   Near(static_cast<uint8_t>(p), c);
        };
        if (is(kStatusGreen)) ++count.green;
        if (is(kStatusAmber)) ++count.amber;
        if (is(kStatusRed)) ++count.red;
    }
    return count;
}

BOOL WINAPI FakeNotifyIcon(DWORD what, PNOTIFYICONDATAW data) {
    ShellCall call{what, *data, false, 0, {}};
    if (data->hBalloonIcon != nullptr) call.colours = CountColours(data->hBalloonIcon, call.icon_valid, call.icon_width);
    calls.push_back(call);
    if (what == NIM_MODIFY && (data->uFlags & NIF_INFO) != 0 && refuse_notices > 0) {
        --refuse_notices;
        return FALSE;
    }
    return TRUE;
}

// The notices among the calls, as title and text.
std::vector<std::u16string> Notices() {
    std::vector<std::u16string> shown;
    for (const ShellCall& call : calls) {
        if (call.what != NIM_MODIFY || (call.block.uFlags & NIF_INFO) == 0) continue;
        shown.push_back(std::u16string(reinterpret_cast<const char16_t*>(call.block.szInfoTitle)) + u"|" +
                        reinterpret_cast<const char16_t*>(call.block.szInfo));
    }
    return shown;
}

// Icons drawn, or refused when `drawing_fails`.
bool drawing_fails = false;
int icon_draws = 0;
decltype(CreateIconIndirect)* real_create_icon = nullptr;
HICON WINAPI DrawOrFail(PICONINFO info) {
    ++icon_draws;
    return drawing_fails ? nullptr : real_create_icon(info);
}

// Whether `icon` still exists (its bitmaps could be read).
bool IconAlive(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return false;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return true;
}

class TrayNotice : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        refuse_notices = 0;
        drawing_fails = false;
        icon_draws = 0;
        real_create_icon = create_.original();
        state_.tray_added = true;
        state_.tray_icon = shown_;  // the cycle's icon: never to be replaced or destroyed here
    }
    void TearDown() override {
        // One drawn by a tray update or an add in the test.
        if (state_.tray_icon != shown_ && state_.tray_icon != nullptr) DestroyIcon(static_cast<HICON>(state_.tray_icon));
        state_.tray_icon = nullptr;
    }

    // A round's changes told as the monitor tells them, the sounds counted.
    void Tell(const std::vector<AlertEvent>& events, bool sound_on = false) {
        TellTrayNews(window_, state_, events, targets_, sound_on, [this] { ++sounds_; });
    }
    // The cycle's tray update, which draws an icon of its own.
    void Update() {
        std::vector<TargetStatus> rows(1);
        // Copied, not assigned from a literal: GCC 12 for Windows misreads
        // that short copy as an overlapping one.
        rows[0].label = targets_[0].label;
        rows[0].host = "127.0.0.1";
        rows[0].last_ms = 5;
        rows[0].samples = {5};
        UpdateTray(window_, &state_, rows);
    }

    ImportSwap<decltype(Shell_NotifyIconW)> notify_{__imp_Shell_NotifyIconW, FakeNotifyIcon};
    ImportSwap<decltype(CreateIconIndirect)> create_{__imp_CreateIconIndirect, DrawOrFail};
    AppState state_;
    HWND window_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    void* shown_ = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5678));
    const std::vector<Target> targets_ = {{u"A", "127.0.0.1", 100}, {u"B", "127.0.0.2", 100}, {u"C", "127.0.0.4", 100}};
    int sounds_ = 0;
};

TEST_F(TrayNotice, NothingIsSentOrDrawnWhileTheShellHasNoIcon) {
    state_.tray_added = false;
    ShowTrayNotice(window_, state_, {u"目标断开", u"DNS 断开", true, false});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(icon_draws, 0);
}

// A one-off notice (a metrics port in use at logon, a route finding) is told
// once by whoever noticed: kept while the icon is away or the shell refuses
// it, and shown once, in order, when the icon is back or at the next round.
TEST_F(TrayNotice, OneOffNoticesWaitForTheIcon) {
    state_.tray_added = false;
    ShowTrayNotice(window_, state_, {u"指标服务", u"端口已被占用", false, true});
    ShowTrayNotice(window_, state_, {u"路由诊断", u"A 断开, 第 1 跳之后", true, false});
    ShowTrayNotice(window_, state_, {u"指标服务", u"端口已被占用", false, true});  // told again: kept once
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(AddTrayIcon(window_, state_));
    EXPECT_EQ(Notices(), (std::vector<std::u16string>{u"路由诊断|A 断开, 第 1 跳之后", u"指标服务|端口已被占用"}));
    Update();
    ReaddTrayIcon(window_, state_);
    EXPECT_EQ(Notices().size(), 2u) << "a kept notice shown twice";

    // Refused by a busy shell: shown at the next round's tray update.
    calls.clear();
    refuse_notices = 1;
    ShowTrayNotice(window_, state_, {u"日志", u"旧日志未删除", false, true});
    EXPECT_EQ(Notices().size(), 1u);  // the refused try
    Update();
    EXPECT_EQ(Notices(), (std::vector<std::u16string>{u"日志|旧日志未删除", u"日志|旧日志未删除"}));
    Update();
    EXPECT_EQ(Notices().size(), 2u) << "shown, and then again";
}

TEST_F(TrayNotice, OnlyTheNoticeWithTheStatusIconOfItsWorstChange) {
    struct Case {
        bool any_down, any_slow;
        int ColourCount::*colour;
    };
    const std::vector<Case> cases = {
        {true, false, &ColourCount::red},
        {true, true, &ColourCount::red},
        {false, true, &ColourCount::amber},
        {false, false, &ColourCount::green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "down " << c.any_down << " slow " << c.any_slow);
        calls.clear();
        const AlertNotice notice{u"目标断开", u"DNS、\U0001F600 断开\nWeb 延迟偏高", c.any_down, c.any_slow};
        ShowTrayNotice(window_, state_, notice);
        ASSERT_EQ(calls.size(), 1u);
        const ShellCall& call = calls[0];
        EXPECT_EQ(call.what, static_cast<DWORD>(NIM_MODIFY));
        EXPECT_EQ(call.block.cbSize, sizeof(NOTIFYICONDATAW));
        EXPECT_EQ(call.block.hWnd, window_);
        EXPECT_EQ(call.block.uID, 1u);
        EXPECT_EQ(call.block.uFlags, static_cast<UINT>(NIF_INFO));  // no NIF_ICON, no NIF_TIP
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(call.block.szInfoTitle)), notice.title);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(call.block.szInfo)), notice.text);
        EXPECT_EQ(call.block.dwInfoFlags, static_cast<DWORD>(NIIF_USER | NIIF_LARGE_ICON));
        EXPECT_TRUE(call.icon_valid);
        EXPECT_EQ(call.icon_width, GetSystemMetrics(SM_CXICON));
        const ColourCount& n = call.colours;
        EXPECT_GT(n.*c.colour, 0);
        EXPECT_EQ(n.green + n.amber + n.red, n.*c.colour) << n.green << " " << n.amber << " " << n.red;
        EXPECT_FALSE(IconAlive(call.block.hBalloonIcon));  // destroyed after the call
        EXPECT_EQ(state_.tray_icon, shown_);
        EXPECT_TRUE(state_.tray_added);
    }
}

TEST_F(TrayNotice, TitleAndTextAreCutToTheShellsFields) {
    std::u16string text;
    for (int i = 0; i < 200; ++i) text += u"\U0001F600";
    ShowTrayNotice(window_, state_, {std::u16string(100, u'T'), text, false, false});
    ASSERT_EQ(calls.size(), 1u);
    const std::u16string title(reinterpret_cast<const char16_t*>(calls[0].block.szInfoTitle));
    const std::u16string info(reinterpret_cast<const char16_t*>(calls[0].block.szInfo));
    EXPECT_EQ(title, CutWithEllipsis(std::u16string(100, u'T'), kNoticeTitleMaxUnits));
    EXPECT_EQ(info, CutWithEllipsis(text, kNoticeTextMaxUnits));
    EXPECT_EQ(info.size(), 255u);  // 127 whole pairs and the ellipsis
}

TEST_F(TrayNotice, WithoutAnIconTheStockOnesTellBadNewsFromGood) {
    drawing_fails = true;
    const std::vector<std::pair<AlertNotice, DWORD>> cases = {
        {{u"目标断开", u"A 断开", true, false}, NIIF_WARNING},
        {{u"延迟偏高", u"A 延迟偏高", false, true}, NIIF_WARNING},
        {{u"目标恢复", u"A 恢复，中断 3 秒", false, false}, NIIF_INFO},
    };
    for (const auto& [notice, flags] : cases) {
        SCOPED_TRACE(flags);
        calls.clear();
        ShowTrayNotice(window_, state_, notice);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].block.dwInfoFlags, flags);
        EXPECT_EQ(calls[0].block.hBalloonIcon, nullptr);
        EXPECT_EQ(calls[0].block.uFlags, static_cast<UINT>(NIF_INFO));
    }
}

// Changes while the shell has no icon of ours, whichever way the icon comes
// back (the retry timer's add or the shell's "TaskbarCreated"): one notice
// with the latest news of each target, and nothing more after it.
TEST_F(TrayNotice, NewsWithoutTheIconIsOneNoticeWhenTheIconIsBack) {
    const std::vector<std::pair<const char*, bool (*)(HWND, AppState&)>> returns = {
        {"add", AddTrayIcon},
        {"shell restarted", ReaddTrayIcon},
    };
    for (const auto& [name, bring_back] : returns) {
        SCOPED_TRACE(name);
        calls.clear();
        state_.tray_added = false;
        Tell({{AlertKind::kDown, 0}});
        Tell({{AlertKind::kUp, 0, 12000}, {AlertKind::kSlow, 1}});
        EXPECT_TRUE(calls.empty());
        ASSERT_TRUE(bring_back(window_, state_));
        ASSERT_EQ(Notices(), std::vector<std::u16string>{u"延迟偏高|A 恢复，中断 12 秒\nB 延迟偏高"});
        EXPECT_EQ(calls[0].what, static_cast<DWORD>(NIM_ADD));  // the icon first, then its notice
        EXPECT_GT(calls.back().colours.amber, 0);
        Update();
        ReaddTrayIcon(window_, state_);
        EXPECT_EQ(Notices().size(), 1u) << "kept news shown twice";
    }
}

// A notice the shell refuses once goes out again at the next round, be it the
// cycle's tray update or the next notice (which carries it along); refused
// twice, it waits for the icon's return.
TEST_F(TrayNotice, ARefusedNoticeIsTriedAgainAtTheNextRoundOnly) {
    struct Case {
        const char* next_round;
        bool by_notice;
        std::vector<std::u16string> shown;
    } cases[] = {
        {"tray update", false, {u"目标断开|A 断开", u"目标断开|A 断开"}},
        {"next notice", true, {u"目标断开|A 断开", u"目标断开|A 断开\nB 延迟偏高"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next_round);
        calls.clear();
        refuse_notices = 1;
        Tell({{AlertKind::kDown, 0}});
        if (c.by_notice)
            Tell({{AlertKind::kSlow, 1}});
        else
            Update();
        EXPECT_EQ(Notices(), c.shown);
        Update();
        EXPECT_EQ(Notices().size(), 2u) << "a notice the shell took was sent again";
    }

    calls.clear();
    refuse_notices = 2;
    Tell({{AlertKind::kDown, 2}});
    Update();
    Update();
    EXPECT_EQ(Notices().size(), 2u) << "a twice refused notice is not to be pressed on the shell";
    ReaddTrayIcon(window_, state_);
    ASSERT_EQ(Notices().size(), 3u);
    EXPECT_EQ(Notices().back(), u"目标断开|C 断开");
}

// With alert_sound on, a round with bad news sounds once however many changes
// it has, also while the notice cannot be shown; good news, a notice shown
// late and a retry stay silent; with it off nothing ever sounds.
TEST_F(TrayNotice, BadNewsSoundsOncePerRoundWithAlertSoundOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "alert_sound on" : "alert_sound off");
        sounds_ = 0;
        state_.tray_added = false;
        Tell({{AlertKind::kDown, 0}, {AlertKind::kSlow, 1}, {AlertKind::kUp, 2, 1000}}, on);
        EXPECT_EQ(sounds_, on ? 1 : 0);
        AddTrayIcon(window_, state_);
        Tell({{AlertKind::kUp, 0, 5000}, {AlertKind::kNormal, 1}}, on);
        EXPECT_EQ(sounds_, on ? 1 : 0);
        refuse_notices = 1;
        Tell({{AlertKind::kSlow, 0}}, on);
        Update();
        EXPECT_EQ(sounds_, on ? 2 : 0);
    }
}

// The sound itself: the system's exclamation by its alias, without waiting
// and without a fallback beep.
struct SoundCall {
    LPCWSTR sound;
    HMODULE module;
    DWORD flags;
};
std::vector<SoundCall> sound_calls;
BOOL WINAPI FakePlaySound(LPCWSTR sound, HMODULE module, DWORD flags) {
    sound_calls.push_back({sound, module, flags});
    return TRUE;
}

TEST(AlertSound, IsTheSystemsExclamationPlayedAsynchronously) {
    ImportSwap<decltype(PlaySoundW)> play(__imp_PlaySoundW, FakePlaySound);
    PlayAlertSound();
    ASSERT_EQ(sound_calls.size(), 1u);
    EXPECT_EQ(sound_calls[0].sound, reinterpret_cast<LPCWSTR>(SND_ALIAS_SYSTEMEXCLAMATION));
    EXPECT_EQ(sound_calls[0].module, nullptr);
    EXPECT_EQ(sound_calls[0].flags, static_cast<DWORD>(SND_ALIAS_ID | SND_ASYNC | SND_NODEFAULT));
}

}  // namespace
}  // namespace morvane
