// The panel renderer and the tray icon run for as long as the session lasts,
// one frame and one fresh icon per cycle: every GDI object and icon they make
// must be gone again by the end of the frame. MORVANE_LEAK_FRAMES sets how many
// cycles the panel test draws; the default is small because a panel frame costs
// about 0.1 s under Wine.
#include <windows.h>

#include <objidl.h>  // PROPID, left out by WIN32_LEAN_AND_MEAN
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "app/program_win.h"
#include "ui/windows_ui_win.h"

namespace morvane {
namespace {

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

class GdiplusSession : public ::testing::Environment {
public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        input.GdiplusVersion = 1;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

private:
    ULONG_PTR token_ = 0;
};
::testing::Environment* const gdiplus_session = ::testing::AddGlobalTestEnvironment(new GdiplusSession);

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
    std::printf("gdi objects held by one icon: %d\n", with_icon - without_icon);
    EXPECT_GT(with_icon, without_icon);
    EXPECT_FALSE(IconIsAlive(icon));
}

TEST(StatusIcon, MakeAndDestroyLeaveNothingBehind) {
    for (int i = 0; i < 10; ++i) DestroyIcon(MakeStatusIcon(i % 2 == 0, i % 3 == 0));
    const int before = CountGdiObjects();
    constexpr int kIcons = 3000;
    int still_alive = 0;
    for (int i = 0; i < kIcons; ++i) {
        HICON icon = MakeStatusIcon(i % 2 == 0, i % 3 == 0);
        ASSERT_NE(icon, nullptr);
        ASSERT_TRUE(DestroyIcon(icon));
        if (IconIsAlive(icon)) ++still_alive;
    }
    const int after = CountGdiObjects();
    std::printf("gdi objects: before=%d after=%d icons=%d growth_per_icon=%.4f\n", before, after, kIcons,
                static_cast<double>(after - before) / kIcons);
    EXPECT_EQ(still_alive, 0);
    EXPECT_LE(after, before + 5);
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
        RenderHud(window, app.window_width, app.window_height, rows, n % 2 == 0);
        HICON old = static_cast<HICON>(app.tray_icon);
        UpdateTray(window, &app, rows);
        if (app.tray_icon != old) {
            ++replaced;
            if (IconIsAlive(old)) ++still_alive;
        }
        if (n % 50 == 0) PumpMessages();
    };
    for (int n = 0; n < 50; ++n) cycle(n);  // one-time objects, such as the fallback font family
    PumpMessages();
    const int before = CountGdiObjects();

    const int frames = LeakFrames();
    replaced = 0;
    for (int n = 0; n < frames; ++n) cycle(n);
    PumpMessages();
    const int after = CountGdiObjects();

    HICON last = static_cast<HICON>(app.tray_icon);
    DestroyWindow(window);
    PumpMessages();
    const int closed = CountGdiObjects();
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
