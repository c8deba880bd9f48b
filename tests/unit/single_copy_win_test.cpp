// The single-copy rule against the real system: every way of reaching one
// folder gives one configuration key, another folder another key, and a second
// copy gives way to a running copy at once even when that copy is hung.
#include "app/single_copy_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/utf.h"
#include "symbolic_link_win.h"
#include "test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using test::RunningUnderWine;

// An event or a mutex, closed whatever fails.
using OwnedHandle = std::unique_ptr<void, decltype(&CloseHandle)>;

std::string Utf8(const std::wstring& wide) { return Utf16ToUtf8(std::u16string(wide.begin(), wide.end())); }

// A link to a folder, removed again before its folder's TempDir is: Wine sees a
// Unix link as a plain folder, and removing the tree through it never ends.
struct FolderLink {
    fs::path link;
    bool made;
    FolderLink(const fs::path& at, const fs::path& target) : link(at), made(test::MakeSymbolicLink(at, target)) {}
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;
    ~FolderLink() {
        std::error_code ignored;
        fs::remove(link, ignored);
    }
};

std::string ShortName(const fs::path& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetShortPathNameW(path.wstring().c_str(), buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? Utf8(std::wstring(buffer, n)) : std::string();
}

std::string Upper(std::string text) {
    for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

uint64_t KeyIn(const std::string& folder) { return ConfigurationKey(folder + "\\config.ini"); }

TEST(SingleCopy, EverySpellingOfAFolderGivesItsKeyAndNoOtherFolderDoes) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "Monitor Folder";  // a long name, so that its short name differs
    const fs::path other = dir.path() / "Other Folder";
    fs::create_directories(folder);
    fs::create_directories(other);
    const std::string spelled = folder.string();
    const std::string short_name = ShortName(folder);
    const FolderLink link(dir.path() / "link", folder);
    const FolderLink other_link(dir.path() / "other link", other);
    ASSERT_TRUE(link.made && other_link.made) << "could not make the links";

    struct Case {
        const char* name;
        std::string folder;
        bool same;  // as `folder` itself
    };
    const std::vector<Case> cases = {
        {"upper case", Upper(spelled), true},
        {"lower case", Lower(spelled), true},
        {"forward slashes", fs::path(spelled).generic_string(), true},
        {"through ..", (other / ".." / folder.filename()).string(), true},
        {"short name", short_name, true},
        {"a link to it", link.link.string(), true},
        {"a link to it, upper case", Upper(link.link.string()), true},
        {"another folder", other.string(), false},
        {"a link to another folder", other_link.link.string(), false},
        {"a folder that is not there", (dir.path() / "gone").string(), false},
    };
    const uint64_t key = KeyIn(spelled);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.folder);
        if (c.folder == short_name) {
            ASSERT_NE(Upper(short_name), Upper(spelled)) << "no short name to test with";
        }
        EXPECT_EQ(KeyIn(c.folder) == key, c.same);
    }
    // Another folder reached through a link is still that folder.
    EXPECT_EQ(KeyIn(other_link.link.string()), KeyIn(other.string()));
    // A folder that cannot be opened falls back to its spelling: still without case.
    EXPECT_EQ(KeyIn((dir.path() / "gone").string()), KeyIn(Upper((dir.path() / "gone").string())));
}

// The panel of a running copy, made by this thread, with the copy's mutex held.
struct RunningPanel {
    uint64_t key;
    OwnedHandle mutex{nullptr, CloseHandle};
    HWND window = nullptr;

    explicit RunningPanel(uint64_t k) : key(k) {
        mutex.reset(CreateMutexW(nullptr, TRUE, CopyMutexName(key).c_str()));
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "MorvaneClass";
        RegisterClassExA(&wc);
        // Not topmost yet: the raise makes it so.
        window = CreateWindowExA(WS_EX_TOOLWINDOW, "MorvaneClass", "Morvane", WS_POPUP, 10, 10, 40, 20, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        MarkPanel(window, key);
        Answer();
    }
    RunningPanel(const RunningPanel&) = delete;
    RunningPanel& operator=(const RunningPanel&) = delete;
    ~RunningPanel() {
        DestroyWindow(window);
        ReleaseMutex(mutex.get());
    }

    void Answer() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    bool Topmost() const { return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
};

TEST(SingleCopy, ASecondCopyGivesWayAtOnceToAHungRunningCopy) {
    test::TempDir dir;
    const uint64_t key = KeyIn(dir.path().string());
    ASSERT_EQ(FindRunningPanel(key), nullptr);
    RunningPanel running(key);
    ASSERT_NE(running.window, nullptr) << "no window could be made";
    ASSERT_EQ(FindRunningPanel(key), running.window);

    // The second copy on a thread of its own while this thread, the panel's,
    // hangs: it takes no message until the second copy is done, or for 10 s, so
    // that a raise that waits for the hung copy fails this test instead of
    // hanging it.
    OwnedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
    std::atomic<bool> may_run{true};
    std::atomic<long long> took_ms{-1};
    std::thread second([&] {
        const auto start = steady_clock::now();
        {
            CopyClaim claim;
            may_run = claim.Claim(key, milliseconds(1000));
        }
        took_ms = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
        SetEvent(done.get());
    });
    WaitForSingleObject(done.get(), 10000);
    // Answering again: the raise waits in the queue.
    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    while (!running.Topmost() && steady_clock::now() < deadline) {
        running.Answer();
        Sleep(20);
    }
    running.Answer();  // the second copy may still wait on this thread
    second.join();

    EXPECT_FALSE(may_run.load()) << "the running copy's panel was not found";
    EXPECT_LT(took_ms.load(), 3000) << "the second copy waited for the hung one";
    EXPECT_TRUE(running.Topmost()) << "the raise was lost instead of waiting in the panel's queue";
}

}  // namespace
}  // namespace morvane
