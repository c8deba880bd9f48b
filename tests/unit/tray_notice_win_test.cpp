// The cycle's notice as the shell receives it, with a stand-in for
// Shell_NotifyIconW: only the notice's fields (never the icon or tooltip),
// the title and text cut to the shell's fields, a large status icon of the
// worst change that is destroyed after the call, the stock icons when none
// can be drawn, and no call while the shell has no icon of ours.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gdiplus_session_win.h"
#include "import_swap_win.h"

#include "state/app_state.h"
#include "ui/alert_notice.h"
#include "ui/draw_ops.h"
#include "ui/windows_ui_win.h"

extern "C" decltype(Shell_NotifyIconW)* __imp_Shell_NotifyIconW;
extern "C" decltype(CreateIconIndirect)* __imp_CreateIconIndirect;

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
    return TRUE;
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
        drawing_fails = false;
        icon_draws = 0;
        real_create_icon = create_.original();
        state_.tray_added = true;
        state_.tray_icon = shown_;  // the cycle's icon: never to be replaced or destroyed here
    }
    void TearDown() override { state_.tray_icon = nullptr; }

    ImportSwap<decltype(Shell_NotifyIconW)> notify_{__imp_Shell_NotifyIconW, FakeNotifyIcon};
    ImportSwap<decltype(CreateIconIndirect)> create_{__imp_CreateIconIndirect, DrawOrFail};
    AppState state_;
    HWND window_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    void* shown_ = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5678));
};

TEST_F(TrayNotice, NothingIsSentOrDrawnWhileTheShellHasNoIcon) {
    state_.tray_added = false;
    ShowTrayNotice(window_, state_, {u"目标断开", u"DNS 断开", true, false});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(icon_draws, 0);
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

}  // namespace
}  // namespace morvane
