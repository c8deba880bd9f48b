// The program's start-up and shutdown run in-process with a probe of the test's
// own: the failure path when the window cannot be created, a run ended by a
// quit message from another program, and a normal run ended by a close request
// from the system.
#include "app/program_win.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

TEST(Program, WindowThatCannotBeCreatedEndsWithCodeOneAndNoProbe) {
    test::TempDir dir;
    std::atomic<int> probes{0};
    ProgramHooks hooks;
    hooks.exe_dir = dir.path().string();
    hooks.probe = [&probes](const std::string&, int32_t) { return ++probes, 1; };
    hooks.create_window = [](HINSTANCE, AppState&) -> HWND { return nullptr; };

    EXPECT_EQ(RunProgram(GetModuleHandleA(nullptr), hooks), 1);
    EXPECT_EQ(probes.load(), 0);
    EXPECT_TRUE(fs::exists(dir.path() / "config.ini"));
    // The log directory made during start-up stays, empty.
    EXPECT_TRUE(fs::is_directory(dir.path() / "logs"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "logs"));
}

// Another program can end the message loop with a quit message of its own while
// the window is still there. The window must still close the orderly way. This
// test runs before the next one, which would end at once if a quit message were
// left in the queue.
TEST(Program, QuitFromOutsideClosesTheWindowTheOrderlyWay) {
    test::TempDir dir;
    test::WriteBytes(dir.path() / "config.ini", "x = 40\ny = 30 # top left\ninterval_ms = 200\ntarget = Fake|fake-host|50\n");
    const DWORD main_thread = GetCurrentThreadId();
    std::atomic<HWND> window{nullptr};
    std::atomic<int> probes{0};
    ProgramHooks hooks;
    hooks.exe_dir = dir.path().string();
    hooks.probe = [&](const std::string&, int32_t) {
        if (++probes == 2) {
            window = FindWindowA("MorvaneClass", "Morvane");
            PostThreadMessageA(main_thread, WM_QUIT, 0, 0);
        }
        return 7;
    };

    EXPECT_EQ(RunProgram(GetModuleHandleA(nullptr), hooks), 0);
    const HWND panel = window.load();
    ASSERT_NE(panel, nullptr);
    const bool window_left = IsWindow(panel) != FALSE;
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = panel;
    icon.uID = 1;
    const bool icon_left = Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
    if (window_left) {  // its state is gone with the run: detach it before closing it here
        SetWindowLongPtrA(panel, GWLP_USERDATA, 0);
        DestroyWindow(panel);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    EXPECT_FALSE(window_left);
    EXPECT_FALSE(icon_left);
    EXPECT_EQ(test::ReadBytes(dir.path() / "config.ini"),
              "x = 40\ny = 30\ninterval_ms = 200\ntarget = Fake|fake-host|50\n");
}

TEST(Program, CloseRequestSavesPositionAndWritesOutTheLog) {
    test::TempDir dir;
    test::WriteBytes(dir.path() / "config.ini",
                     "x = 40\ny = 30 # top left\ninterval_ms = 200\ntarget = Fake|fake-host|50\n");
    std::atomic<int> probes{0};
    ProgramHooks hooks;
    hooks.exe_dir = dir.path().string();
    hooks.probe = [&probes](const std::string& host, int32_t) {
        EXPECT_EQ(host, "fake-host");
        // After the third probe, ask the window to close as the system would.
        if (++probes == 3) PostMessageA(FindWindowA("MorvaneClass", "Morvane"), WM_CLOSE, 0, 0);
        return 7;
    };

    EXPECT_EQ(RunProgram(GetModuleHandleA(nullptr), hooks), 0);
    EXPECT_GE(probes.load(), 3);
    EXPECT_EQ(test::ReadBytes(dir.path() / "config.ini"),
              "x = 40\ny = 30\ninterval_ms = 200\ntarget = Fake|fake-host|50\n");
    // Fewer than ten rows were buffered; the shutdown wrote them all out.
    std::string csv;
    for (const auto& entry : fs::directory_iterator(dir.path() / "logs" / "Fake")) csv = test::ReadBytes(entry.path());
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.rfind("timestamp,label,host,rtt_ms,status\n", 0), 0u);
    size_t rows = 0;
    for (size_t at = csv.find(",Fake,fake-host,7,OK\n"); at != std::string::npos;
         at = csv.find(",Fake,fake-host,7,OK\n", at + 1))
        ++rows;
    EXPECT_EQ(rows, static_cast<size_t>(probes.load()));
}

}  // namespace
}  // namespace morvane
