// The program's start-up and shutdown run in-process with a probe of the test's
// own: the failure paths when Winsock, GDI+ or the window cannot be had, a run
// ended by a quit message from another program, a normal run ended by a close
// request from the system, the end of a session and an installer's request to
// close, one copy per configuration, a panel brought back from a vanished
// monitor; and the metrics served and written while it runs.
#include <winsock2.h>

#include "app/program_win.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/single_copy_win.h"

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

// Winsock or GDI+ that will not start ends the run with 1 before any window,
// and only what did start is stopped again, once.
TEST(Program, AServiceThatWillNotStartEndsWithCodeOneAndStopsOnlyWhatStarted) {
    struct Case {
        const char* name;
        bool winsock_starts;
        bool gdiplus_starts;
        int winsock_stops;
        int gdiplus_start_calls;
        int gdiplus_stops;
        int windows;  // windows the run asked for
    };
    const Case cases[] = {
        {"winsock refused", false, true, 0, 0, 0, 0},
        {"gdiplus refused", true, false, 1, 1, 0, 0},
        {"both started", true, true, 1, 1, 1, 1},
    };
    constexpr ULONG_PTR kToken = 0x5eed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        int winsock_stops = 0, gdiplus_start_calls = 0, gdiplus_stops = 0, windows = 0;
        ULONG_PTR stopped_token = 0;
        ProgramHooks hooks;
        hooks.exe_dir = dir.path().string();
        hooks.start_winsock = [&] { return c.winsock_starts; };
        hooks.stop_winsock = [&] { ++winsock_stops; };
        hooks.start_gdiplus = [&](ULONG_PTR& token) {
            ++gdiplus_start_calls;
            if (c.gdiplus_starts) token = kToken;
            return c.gdiplus_starts;
        };
        hooks.stop_gdiplus = [&](ULONG_PTR token) { ++gdiplus_stops, stopped_token = token; };
        hooks.create_window = [&](HINSTANCE, AppState&) -> HWND { return ++windows, nullptr; };

        EXPECT_EQ(RunProgram(GetModuleHandleA(nullptr), hooks), 1);
        EXPECT_EQ(winsock_stops, c.winsock_stops);
        EXPECT_EQ(gdiplus_start_calls, c.gdiplus_start_calls);
        EXPECT_EQ(gdiplus_stops, c.gdiplus_stops);
        EXPECT_EQ(windows, c.windows);
        EXPECT_EQ(stopped_token, c.gdiplus_stops > 0 ? kToken : 0);
    }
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

// A port nothing listens on now: the system's own pick for port 0. Winsock is
// the program's only while it runs, so this has a session of its own.
uint16_t FreePort() {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(s);
    WSACleanup();
    return ntohs(address.sin_port);
}

// GET /metrics on 127.0.0.1:port once something listens there (ten seconds at most).
std::string ScrapeWhenUp(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const std::string request = "GET /metrics HTTP/1.0\r\n\r\n";
            send(s, request.data(), static_cast<int>(request.size()), 0);
            std::string answer;
            char buffer[4096];
            for (int got; (got = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(got));
            closesocket(s);
            return answer;
        }
        closesocket(s);
        if (std::chrono::steady_clock::now() > give_up) return "refused";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The metrics thread runs beside the monitor: the rounds it has published are
// served on metrics_port and written to metrics_file beside the executable,
// and the file goes when the program ends.
TEST(Program, ServesThePublishedRoundsAndRemovesTheMetricsFileAtTheEnd) {
    test::TempDir dir;
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    test::WriteBytes(dir.path() / "config.ini", "interval_ms = 200\nenable_log = false\ntarget = Fake|fake-host|50\n"
                                                "metrics_port = " + std::to_string(port) + "\nmetrics_file = desk.prom\n");
    std::atomic<int> probes{0};
    std::string scraped;
    bool file_seen = false;
    ProgramHooks hooks;
    hooks.exe_dir = dir.path().string();
    hooks.probe = [&](const std::string&, int32_t) {
        // In the third round, two are published; this thread waits while the metrics thread answers.
        if (++probes == 3) {
            scraped = ScrapeWhenUp(port);
            file_seen = fs::exists(dir.path() / "desk.prom");
            PostMessageA(FindWindowA("MorvaneClass", "Morvane"), WM_CLOSE, 0, 0);
        }
        return 7;
    };

    EXPECT_EQ(RunProgram(GetModuleHandleA(nullptr), hooks), 0);
    EXPECT_NE(scraped.find("\nmorvane_probes_total{target=\"Fake\",host=\"fake-host\",probe=\"icmp\"} 2\n"),
              std::string::npos)
        << scraped;
    EXPECT_TRUE(file_seen);
    EXPECT_FALSE(fs::exists(dir.path() / "desk.prom"));
}

// Lines in a label's log files; none when there are none yet.
size_t LogLines(const fs::path& folder) {
    size_t lines = 0;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(folder, missing)) {
        const std::string csv = test::ReadBytes(entry.path());
        lines += static_cast<size_t>(std::count(csv.begin(), csv.end(), '\n'));
    }
    return lines;
}

// The system's end of the session (log-off, shutdown) keeps the panel until the
// process is ended, with the position and the rows so far on disk already; an
// installer's request to close this program (ENDSESSION_CLOSEAPP, from the
// Restart Manager) takes the orderly exit: window and icon gone, exit code 0.
TEST(Program, EndOfSessionKeepsThePanelAndAnInstallersRequestClosesIt) {
    struct Case {
        const char* name;
        LPARAM why;
        bool closes;
    };
    const Case cases[] = {
        {"log-off", static_cast<LPARAM>(ENDSESSION_LOGOFF), false},
        {"shutdown", 0, false},
        {"installer", ENDSESSION_CLOSEAPP, true},
        {"installer, critical", static_cast<LPARAM>(ENDSESSION_CLOSEAPP | ENDSESSION_CRITICAL), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::WriteBytes(dir.path() / "config.ini",
                         "x = 40\ny = 30 # top left\ninterval_ms = 200\ntarget = Fake|fake-host|50\n");
        std::atomic<int> probes{0};
        HWND panel = nullptr;
        LRESULT may_end = FALSE;
        bool window_left = false, icon_left = false;
        std::string config_then;
        size_t lines_then = 0;
        ProgramHooks hooks;
        hooks.exe_dir = dir.path().string();
        hooks.probe = [&](const std::string&, int32_t) {
            if (++probes != 3) return 7;
            panel = FindWindowA("MorvaneClass", "Morvane");
            // As the system asks: first whether the session may end, then that it does.
            may_end = SendMessageA(panel, WM_QUERYENDSESSION, 0, c.why);
            SendMessageA(panel, WM_ENDSESSION, TRUE, c.why);
            // What is on disk and on screen now, when the system may end the process.
            window_left = IsWindow(panel) != FALSE;
            NOTIFYICONDATAW icon{};
            icon.cbSize = sizeof icon;
            icon.hWnd = panel;
            icon.uID = 1;
            icon_left = Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
            config_then = test::ReadBytes(dir.path() / "config.ini");
            lines_then = LogLines(dir.path() / "logs" / "Fake");
            if (window_left) PostMessageA(panel, WM_CLOSE, 0, 0);
            return 7;
        };

        EXPECT_EQ(RunProgram(GetModuleHandleA(nullptr), hooks), 0);
        EXPECT_NE(may_end, FALSE);
        EXPECT_EQ(window_left, !c.closes);
        EXPECT_EQ(icon_left, !c.closes);
        EXPECT_EQ(config_then, "x = 40\ny = 30\ninterval_ms = 200\ntarget = Fake|fake-host|50\n");
        if (!c.closes) {
            EXPECT_EQ(lines_then, 3u);  // the header and the rows of the probes before this one
        }
        EXPECT_EQ(LogLines(dir.path() / "logs" / "Fake"), static_cast<size_t>(probes.load()) + 1);
    }
}

// A copy that would run: it gets as far as creating its window, which the
// test refuses, so it ends with 1 and leaves a mark.
ProgramHooks ProbeOnlyCopy(const std::string& exe_dir, std::atomic<int>& windows_asked) {
    ProgramHooks hooks;
    hooks.exe_dir = exe_dir;
    hooks.create_window = [&windows_asked](HINSTANCE, AppState&) -> HWND {
        ++windows_asked;
        return nullptr;
    };
    return hooks;
}

bool IsTopmost(HWND window) { return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

TEST(Program, TheMutexNameCarriesAKeyNotThePath) {
    test::TempDir dir;
    const uint64_t key = ConfigurationKey(dir.File("config.ini"));
    const std::wstring name = CopyMutexName(key);
    EXPECT_EQ(name.rfind(L"Local\\Morvane-", 0), 0u);
    EXPECT_EQ(name.find(L'\\', 6), std::wstring::npos);  // one backslash: the namespace's
    EXPECT_NE(key, ConfigurationKey(dir.File("other\\config.ini")));
}

// A second copy with the same config.ini, however its folder is spelled, gives
// way: it brings the running panel back to the top and ends with 0 before it
// creates anything. A copy with another folder goes on to create its window.
TEST(Program, ASecondCopyOfTheSameConfigurationRaisesThePanelAndEnds) {
    test::TempDir dir;
    test::TempDir other;
    test::WriteBytes(dir.path() / "config.ini", "interval_ms = 200\nenable_log = false\ntarget = Fake|fake-host|50\n");
    const std::string base = dir.path().string();
    std::string upper = base;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    std::string slashes = base;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    const std::string detour = base + "\\..\\" + dir.path().filename().string();
    struct Case {
        const char* name;
        std::string exe_dir;
        int exit_code;
        int windows;  // windows the copy asked for
        bool raised;
    };
    const std::vector<Case> cases = {
        {"same folder", base, 0, 0, true},
        {"upper case", upper, 0, 0, true},
        {"forward slashes", slashes, 0, 0, true},
        {"through ..", detour, 0, 0, true},
        {"another folder", other.path().string(), 1, 1, false},
    };

    struct Result {
        int exit_code = -1;
        int windows = -1;
        bool raised = false;
    };
    std::vector<Result> results(cases.size());
    std::atomic<bool> panel_alive_after{false};
    std::atomic<int> probes{0};
    ProgramHooks hooks;
    hooks.exe_dir = base;
    hooks.probe = [&](const std::string&, int32_t) {
        if (++probes != 2) return 7;
        const HWND panel = FindWindowA("MorvaneClass", "Morvane");
        for (size_t i = 0; i < cases.size(); ++i) {
            // Pushed out of the topmost band, as another topmost window would leave it.
            SetWindowPos(panel, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            std::atomic<int> windows{0};
            results[i].exit_code = RunProgram(GetModuleHandleA(nullptr), ProbeOnlyCopy(cases[i].exe_dir, windows));
            results[i].windows = windows.load();
            results[i].raised = IsTopmost(panel);
        }
        panel_alive_after = IsWindow(panel) != FALSE;
        PostMessageA(panel, WM_CLOSE, 0, 0);
        return 7;
    };

    EXPECT_EQ(RunProgram(GetModuleHandleA(nullptr), hooks), 0);
    EXPECT_TRUE(panel_alive_after.load());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(results[i].exit_code, cases[i].exit_code);
        EXPECT_EQ(results[i].windows, cases[i].windows);
        EXPECT_EQ(results[i].raised, cases[i].raised);
    }
}

// Once the panel is gone the first copy still has probes in flight and rows to
// write: a copy started then waits for it to finish and then starts normally.
TEST(Program, ACopyStartedDuringShutdownWaitsForTheFirstToFinish) {
    test::TempDir dir;
    test::WriteBytes(dir.path() / "config.ini", "interval_ms = 200\nenable_log = false\ntarget = Fake|fake-host|50\n");
    std::atomic<int> second_windows{0};
    std::atomic<int> windows_while_first_ran{-1};
    std::atomic<int> second_exit{-1};
    std::thread second;
    std::atomic<int> probes{0};
    ProgramHooks hooks;
    hooks.exe_dir = dir.path().string();
    hooks.probe = [&](const std::string&, int32_t) {
        if (++probes != 2) return 7;
        const HWND panel = FindWindowA("MorvaneClass", "Morvane");
        PostMessageA(panel, WM_CLOSE, 0, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (IsWindow(panel) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The first copy is now shutting down, held up by this probe.
        second = std::thread([&] {
            second_exit = RunProgram(GetModuleHandleA(nullptr), ProbeOnlyCopy(dir.path().string(), second_windows));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        windows_while_first_ran = second_windows.load();
        return 7;
    };

    EXPECT_EQ(RunProgram(GetModuleHandleA(nullptr), hooks), 0);
    ASSERT_TRUE(second.joinable());
    second.join();
    EXPECT_EQ(windows_while_first_ran.load(), 0);
    EXPECT_EQ(second_windows.load(), 1);
    EXPECT_EQ(second_exit.load(), 1);  // it started normally, as far as the refused window
}

// A panel saved where no monitor shows it (a screen since unplugged) starts at
// the default place; a change of the displays brings it back again, but leaves
// a partly visible panel where it is; the exit saves where it really is.
TEST(Program, APanelNoMonitorShowsComesBackToTheDefaultPlace) {
    test::TempDir dir;
    test::WriteBytes(dir.path() / "config.ini",
                     "x = -5000\ny = -5000\ninterval_ms = 200\nenable_log = false\ntarget = Fake|fake-host|50\n");
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const POINT home{work.left + 80, work.top + 80};
    const POINT partly{work.left - 317, work.top + 100};  // 3 pixels still on the screen

    struct Step {
        const char* name;
        POINT moved_to;
        UINT message;
        WPARAM wparam;
        POINT expected;
    };
    const Step steps[] = {
        {"display change", {-5000, -5000}, WM_DISPLAYCHANGE, 32, home},
        {"work area change", {9000, 200}, WM_SETTINGCHANGE, SPI_SETWORKAREA, home},
        {"another setting", {9000, 200}, WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, {9000, 200}},
        {"partly visible", partly, WM_DISPLAYCHANGE, 32, partly},
    };
    POINT at_start{};
    std::vector<POINT> after(std::size(steps));
    std::atomic<int> probes{0};
    ProgramHooks hooks;
    hooks.exe_dir = dir.path().string();
    hooks.probe = [&](const std::string&, int32_t) {
        if (++probes != 2) return 7;
        const HWND panel = FindWindowA("MorvaneClass", "Morvane");
        RECT rect{};
        GetWindowRect(panel, &rect);
        at_start = POINT{rect.left, rect.top};
        for (size_t i = 0; i < std::size(steps); ++i) {
            SetWindowPos(panel, nullptr, steps[i].moved_to.x, steps[i].moved_to.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            SendMessageA(panel, steps[i].message, steps[i].wparam, 0);
            GetWindowRect(panel, &rect);
            after[i] = POINT{rect.left, rect.top};
        }
        PostMessageA(panel, WM_CLOSE, 0, 0);
        return 7;
    };

    EXPECT_EQ(RunProgram(GetModuleHandleA(nullptr), hooks), 0);
    EXPECT_EQ(at_start.x, home.x);
    EXPECT_EQ(at_start.y, home.y);
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].name);
        EXPECT_EQ(after[i].x, steps[i].expected.x);
        EXPECT_EQ(after[i].y, steps[i].expected.y);
    }
    const std::string saved = test::ReadBytes(dir.path() / "config.ini");
    EXPECT_NE(saved.find("x = " + std::to_string(partly.x) + "\ny = " + std::to_string(partly.y) + "\n"),
              std::string::npos)
        << saved;
}

}  // namespace
}  // namespace morvane
