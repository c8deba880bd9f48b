// The panel renderer and the tray icon run for as long as the session lasts,
// one frame and one fresh icon per cycle: every GDI object and icon they make
// must be gone again by the end of the frame. MORVANE_LEAK_FRAMES sets how many
// cycles the panel test draws; the default is small because a panel frame costs
// about 0.1 s under Wine.
#include <windows.h>

#include <objidl.h>  // PROPID, left out by WIN32_LEAN_AND_MEAN
#include <gdiplus.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include "gdiplus_session_win.h"
#include "import_swap_win.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "app/program_win.h"
#include "ui/gdiplus_win.h"
#include "ui/windows_ui_win.h"

// The import slots through which this executable calls into the system DLLs.
extern "C" decltype(CreateIconIndirect)* __imp_CreateIconIndirect;
extern "C" decltype(Gdiplus::DllExports::GdipCreateFontFamilyFromName)* __imp_GdipCreateFontFamilyFromName;
extern "C" decltype(Gdiplus::DllExports::GdipGetGenericFontFamilySansSerif)* __imp_GdipGetGenericFontFamilySansSerif;
extern "C" decltype(Gdiplus::DllExports::GdipDeleteFontFamily)* __imp_GdipDeleteFontFamily;

namespace morvane {
namespace {

using test::ImportSwap;

// One entry of the process's GDI handle table, as Wine lays it out (24 bytes on
// x64). Wine leaves the owner's process id at 0; the table is per process.
struct GdiTableEntry {
    uint64_t object;
    uint16_t process_id;
    uint16_t lock_and_count;
    uint8_t ext_type_and_stock;  // low 7 bits: type, top bit: stock object
    uint8_t generation;
    uint8_t type;  // 0: free slot
    uint8_t flags;
    uint64_t user_pointer;
};
static_assert(sizeof(GdiTableEntry) == 24, "GDI handle table entry");

constexpr size_t kGdiTableSlots = 0x10000;
constexpr size_t kPebGdiTableOffset = 0xF8;  // PEB.GdiSharedHandleTable on x64

int CountGdiTableEntries() {
    // TEB.ProcessEnvironmentBlock (gs:0x60); NtCurrentTeb() trips -Warray-bounds in GCC 12.
    const unsigned char* peb = nullptr;
    __asm__("movq %%gs:0x60, %0" : "=r"(peb));
    const GdiTableEntry* table = nullptr;
    std::memcpy(&table, peb + kPebGdiTableOffset, sizeof table);
    if (table == nullptr) return -1;
    // Read no further than the table's committed memory.
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(table, &region, sizeof region) == 0 || region.State != MEM_COMMIT) return -1;
    const size_t reachable = (static_cast<const unsigned char*>(region.BaseAddress) + region.RegionSize -
                              reinterpret_cast<const unsigned char*>(table)) /
                             sizeof(GdiTableEntry);
    const size_t slots = reachable < kGdiTableSlots ? reachable : kGdiTableSlots;
    const auto self = static_cast<uint16_t>(GetCurrentProcessId());
    int live = 0;
    for (size_t i = 0; i < slots; ++i) {
        const GdiTableEntry& e = table[i];
        // Free slots have type 0; stock objects are shared and never freed.
        if (e.type == 0 || (e.ext_type_and_stock & 0x80) != 0) continue;
        if (e.process_id == 0 || e.process_id == self) ++live;
    }
    return live;
}

// GetGuiResources where it works (Windows); Wine's always answers 0.
int CountGdiObjects() {
    const DWORD reported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (reported != 0) return static_cast<int>(reported);
    return CountGdiTableEntries();
}

// A bitmap can be selected into one DC at a time; selecting it elsewhere fails
// while it is still in one.
bool InSomeDc(HBITMAP bitmap) {
    HDC probe = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(probe, bitmap);
    if (previous != nullptr) SelectObject(probe, previous);
    DeleteDC(probe);
    return previous == nullptr;
}

int LeakFrames() {
    const char* text = std::getenv("MORVANE_LEAK_FRAMES");
    const int frames = text != nullptr ? std::atoi(text) : 0;
    return frames > 0 ? frames : 150;
}

bool IconIsAlive(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return false;
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);  // GetIconInfo hands out copies
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    return true;
}

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Three rows of 60 samples with losses; frame by frame the newest values walk
// through green, amber and red so that every colour's brushes and pens are made.
std::vector<TargetStatus> MakeRows(int frame) {
    std::vector<TargetStatus> rows(3);
    const char16_t* labels[3] = {u"Gateway", u"DNS 一", u"Far host"};
    for (int r = 0; r < 3; ++r) {
        TargetStatus& row = rows[static_cast<size_t>(r)];
        row.label = labels[r];
        row.host = "127.0.0." + std::to_string(r + 1);
        row.warn_ms = 100;
        int lost = 0;
        for (int i = 0; i < 60; ++i) {
            const int v = (frame * 7 + i * 13 + r * 31) % 260;
            const int32_t sample = (v % 11 == r) ? -1 : v;
            lost += sample < 0 ? 1 : 0;
            row.samples.push_back(sample);
        }
        row.last_ms = row.samples.back();
        row.avg_ms = 55.5f + static_cast<float>(frame % 90);
        row.jitter_ms = static_cast<float>(frame % 17) / 3.0f;
        row.loss = static_cast<float>(lost) / 60.0f;
    }
    return rows;
}

TEST(GdiObjectCount, FollowsObjectsThatComeAndGo) {
    const int before = CountGdiObjects();
    ASSERT_GE(before, 0);
    std::vector<HGDIOBJ> made;
    for (int i = 0; i < 20; ++i) {
        made.push_back(CreateSolidBrush(RGB(i, 0, 0)));
        made.push_back(CreateBitmap(4, 4, 1, 32, nullptr));
    }
    for (HGDIOBJ object : made) ASSERT_NE(object, nullptr);
    EXPECT_EQ(CountGdiObjects(), before + 40);
    for (HGDIOBJ object : made) DeleteObject(object);
    EXPECT_EQ(CountGdiObjects(), before);

    // An icon keeps copies of its bitmaps, so a leaked icon shows in the count too.
    HICON icon = MakeStatusIcon(false, false);
    ASSERT_NE(icon, nullptr);
    const int with_icon = CountGdiObjects();
    ASSERT_TRUE(DestroyIcon(icon));
    const int without_icon = CountGdiObjects();
    ASSERT_GE(without_icon, 0);
    std::printf("gdi objects held by one icon: %d\n", with_icon - without_icon);
    EXPECT_GT(with_icon, without_icon);
    EXPECT_FALSE(IconIsAlive(icon));
}

TEST(StatusIcon, MakeAndDestroyLeaveNothingBehind) {
    for (int i = 0; i < 10; ++i) DestroyIcon(MakeStatusIcon(i % 2 == 0, i % 3 == 0));
    const int before = CountGdiObjects();
    ASSERT_GE(before, 0);  // -1: the handle table could not be read
    constexpr int kIcons = 3000;
    int still_alive = 0;
    for (int i = 0; i < kIcons; ++i) {
        HICON icon = MakeStatusIcon(i % 2 == 0, i % 3 == 0);
        ASSERT_NE(icon, nullptr);
        ASSERT_TRUE(DestroyIcon(icon));
        if (IconIsAlive(icon)) ++still_alive;
    }
    const int after = CountGdiObjects();
    ASSERT_GE(after, 0);
    std::printf("gdi objects: before=%d after=%d icons=%d growth_per_icon=%.4f\n", before, after, kIcons,
                static_cast<double>(after - before) / kIcons);
    EXPECT_EQ(still_alive, 0);
    EXPECT_LE(after, before + 5);
}

HICON(WINAPI* real_create_icon)(PICONINFO) = nullptr;
struct IconBitmapsSeen {
    int calls = 0;
    bool colour_in_dc = false;
    bool mask_in_dc = false;
    bool mask_all_zero = true;
} icon_bitmaps_seen;

HICON WINAPI WatchCreateIconIndirect(PICONINFO info) {
    IconBitmapsSeen& seen = icon_bitmaps_seen;
    ++seen.calls;
    seen.colour_in_dc = seen.colour_in_dc || InSomeDc(info->hbmColor);
    seen.mask_in_dc = seen.mask_in_dc || InSomeDc(info->hbmMask);
    BITMAP mask{};
    GetObjectW(info->hbmMask, sizeof mask, &mask);
    std::vector<unsigned char> bits(static_cast<size_t>(mask.bmWidthBytes) * static_cast<size_t>(mask.bmHeight));
    if (bits.empty() || GetBitmapBits(info->hbmMask, static_cast<LONG>(bits.size()), bits.data()) == 0)
        seen.mask_all_zero = false;
    for (unsigned char byte : bits) seen.mask_all_zero = seen.mask_all_zero && byte == 0;
    return real_create_icon(info);
}

// CreateIconIndirect wants bitmaps that are in no DC, and a mask whose bits are set.
TEST(StatusIcon, BitmapsAreInNoDcAndTheMaskIsClearWhenTheIconIsMade) {
    icon_bitmaps_seen = {};
    HICON icon = nullptr;
    {
        ImportSwap<decltype(CreateIconIndirect)> swap(__imp_CreateIconIndirect, WatchCreateIconIndirect);
        real_create_icon = swap.original();
        icon = MakeStatusIcon(false, true);
    }
    ASSERT_NE(icon, nullptr);
    DestroyIcon(icon);
    EXPECT_EQ(icon_bitmaps_seen.calls, 1);
    EXPECT_FALSE(icon_bitmaps_seen.colour_in_dc);
    EXPECT_FALSE(icon_bitmaps_seen.mask_in_dc);
    EXPECT_TRUE(icon_bitmaps_seen.mask_all_zero);
}

// A shell that refuses the add (here because it already has an icon with this
// window and id) must not leave the freshly drawn icon behind: the removal at
// window destruction only removes what was added.
TEST(TrayIcon, RefusedAddKeepsNoIcon) {
    HWND window = CreateWindowExA(0, "STATIC", "tray owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    NOTIFYICONDATAW taken{};
    taken.cbSize = sizeof taken;
    taken.hWnd = window;
    taken.uID = 1;
    taken.uFlags = NIF_ICON;
    taken.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &taken));

    DestroyIcon(MakeStatusIcon(false, false));  // one-time objects
    const int before = CountGdiObjects();
    ASSERT_GE(before, 0);
    AppState app;
    AddTrayIcon(window, app);
    const bool added = app.tray_added;
    const bool owns_icon = app.tray_icon != nullptr;
    RemoveTrayIcon(window, app);  // what the window's destruction does
    const int after = CountGdiObjects();
    ASSERT_GE(after, 0);
    if (app.tray_icon != nullptr) DestroyIcon(static_cast<HICON>(app.tray_icon));

    Shell_NotifyIconW(NIM_DELETE, &taken);
    DestroyWindow(window);
    EXPECT_FALSE(added);
    EXPECT_FALSE(owns_icon);
    EXPECT_EQ(after, before);
}

// A missing font falls back to the generic family. That family is fetched for
// the frame and released with it, never kept until after GdiplusShutdown.
decltype(Gdiplus::DllExports::GdipGetGenericFontFamilySansSerif)* real_generic_family = nullptr;
decltype(Gdiplus::DllExports::GdipDeleteFontFamily)* real_delete_family = nullptr;
int generic_fetches = 0;
std::vector<Gdiplus::GpFontFamily*> generic_families_out;  // fetched, not yet deleted

Gdiplus::GpStatus WINGDIPAPI NoFamilyByName(const WCHAR*, Gdiplus::GpFontCollection*, Gdiplus::GpFontFamily** family) {
    *family = nullptr;
    return Gdiplus::FontFamilyNotFound;
}
Gdiplus::GpStatus WINGDIPAPI WatchGenericFamily(Gdiplus::GpFontFamily** family) {
    const Gdiplus::GpStatus status = real_generic_family(family);
    ++generic_fetches;
    if (status == Gdiplus::Ok && *family != nullptr) generic_families_out.push_back(*family);
    return status;
}
Gdiplus::GpStatus WINGDIPAPI WatchDeleteFamily(Gdiplus::GpFontFamily* family) {
    std::erase(generic_families_out, family);
    return real_delete_family(family);
}

TEST(Fonts, FallbackFamilyIsReleasedWithTheFrame) {
    using namespace Gdiplus::DllExports;
    DrawList ops(2);
    ops[0].kind = OpKind::kClear;
    ops[1].kind = OpKind::kText;
    ops[1].colour = 0xFFFFFFFF;
    ops[1].font = FontId::kValue;
    ops[1].text = u"88 ms";
    DibSurface surface(64, 24);
    ASSERT_TRUE(surface.Valid());
    generic_families_out.clear();
    {
        ImportSwap<decltype(GdipCreateFontFamilyFromName)> by_name(__imp_GdipCreateFontFamilyFromName, NoFamilyByName);
        ImportSwap<decltype(GdipGetGenericFontFamilySansSerif)> generic(__imp_GdipGetGenericFontFamilySansSerif,
                                                                       WatchGenericFamily);
        ImportSwap<decltype(GdipDeleteFontFamily)> deleting(__imp_GdipDeleteFontFamily, WatchDeleteFamily);
        real_generic_family = generic.original();
        real_delete_family = deleting.original();
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            generic_fetches = 0;
            GraphicsOwner g(surface.memory);
            ASSERT_NE(g.graphics, nullptr);
            PlayDrawList(g.graphics, ops);
            EXPECT_EQ(generic_fetches, 1);
            EXPECT_TRUE(generic_families_out.empty());
        }
    }
    // The text was drawn in the fallback family.
    int lit = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 64; ++x) lit += GetPixel(surface.memory, x, y) != RGB(0, 0, 0) ? 1 : 0;
    EXPECT_GT(lit, 20);
}

// The monitor cycle's drawing, over and over: one panel frame and one tray
// update (a fresh icon replacing the old one) per cycle.
TEST(PanelAndTray, ManyCyclesLeaveNoObjectsBehind) {
    AppState app;  // config_path empty: closing the window writes nothing
    app.window_width = kWindowWidth;
    app.window_height = 3 * kRowHeight + kHintHeight;
    HWND window = CreateHudWindow(GetModuleHandleA(nullptr), app);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(app.tray_added);  // otherwise UpdateTray would not swap icons
    ShowWindow(window, SW_SHOWNOACTIVATE);
    PumpMessages();

    int replaced = 0;
    int still_alive = 0;
    auto cycle = [&](int n) {
        const std::vector<TargetStatus> rows = MakeRows(n);
        // Every third frame at 150 %: fonts of another size, measured and cut labels.
        RenderHud(window, n % 3 == 0 ? 144 : kBaseDpi, rows, n % 2 == 0, n % 4 < 2 ? Language::kZh : Language::kEn);
        HICON old = static_cast<HICON>(app.tray_icon);
        UpdateTray(window, &app, rows);
        if (app.tray_icon != old) {
            ++replaced;
            if (IconIsAlive(old)) ++still_alive;
        }
        if (n % 50 == 0) PumpMessages();
    };
    for (int n = 0; n < 50; ++n) cycle(n);  // one-time objects that GDI+ keeps
    PumpMessages();
    const int before = CountGdiObjects();
    ASSERT_GE(before, 0);

    const int frames = LeakFrames();
    replaced = 0;
    for (int n = 0; n < frames; ++n) cycle(n);
    PumpMessages();
    const int after = CountGdiObjects();

    HICON last = static_cast<HICON>(app.tray_icon);
    DestroyWindow(window);
    PumpMessages();
    const int closed = CountGdiObjects();
    ASSERT_GE(after, 0);
    ASSERT_GE(closed, 0);
    std::printf("gdi objects: before=%d after=%d closed=%d frames=%d growth_per_frame=%.4f\n", before, after, closed,
                frames, static_cast<double>(after - before) / frames);

    EXPECT_EQ(replaced, frames);
    EXPECT_EQ(still_alive, 0);
    EXPECT_LE(after, before + 5);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(app.tray_added);
    EXPECT_EQ(app.tray_icon, nullptr);
    EXPECT_FALSE(IconIsAlive(last));
    EXPECT_LE(closed, before + 5);
}

}  // namespace
}  // namespace morvane
