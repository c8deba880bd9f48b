// The Win32 side of the config.ini watch: the folder's change notification, the
// file's stamp, and the thread that waits on both and on a stop event. What
// counts as a change is decided in config/config_change.h.
#include "config/config_watch_win.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <mutex>
#include <system_error>
#include <utility>

#include "config/config_change.h"
#include "platform/handle_win.h"
#include "platform/win_path.h"

namespace morvane {

namespace {

// A folder change notification; closed by its own call, not CloseHandle.
struct ChangeNotification {
    HANDLE handle;
    explicit ChangeNotification(HANDLE h) : handle(h) {}
    ChangeNotification(const ChangeNotification&) = delete;
    ChangeNotification& operator=(const ChangeNotification&) = delete;
    ~ChangeNotification() {
        if (Valid()) FindCloseChangeNotification(handle);
    }
    bool Valid() const { return handle != INVALID_HANDLE_VALUE; }
};

// The folder part of a path, with its separator when it is a drive's root.
std::wstring FolderOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return L".";
    std::wstring folder = path.substr(0, cut);
    if (folder.empty() || folder.back() == L':') folder += L'\\';
    return folder;
}

// GetFileAttributesExW reads the stamp without opening the file, so an
// editor's delete and rename never meet a handle of ours.
FileStamp StampOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return FileStamp{};
    FileStamp stamp;
    stamp.exists = true;
    stamp.write_time = (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    stamp.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return stamp;
}

HANDLE EventOrInvalid(HANDLE event) { return event != nullptr ? event : INVALID_HANDLE_VALUE; }

}  // namespace

struct ConfigWatchState {
    std::function<void()> on_change;
    std::wstring stamp_path;  // the file at the end of the link, when it could be named
    OwnedHandle stop{EventOrInvalid(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
    std::unique_ptr<ChangeNotification> change;  // none while the folder's watch is lost
    std::atomic<bool> watching{false};
    std::mutex mutex;  // guards `tracker`: the program's own saves come from its other threads
    ChangeTracker tracker;
};

namespace {

bool OpenFolder(ConfigWatchState& s) {
    auto change = std::make_unique<ChangeNotification>(FindFirstChangeNotificationW(
        FolderOf(s.stamp_path).c_str(), FALSE,
        FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE));
    if (!change->Valid()) return false;
    s.change = std::move(change);
    return true;
}

WatchWake WaitFor(ConfigWatchState& s, bool folder, std::optional<std::chrono::milliseconds> timeout) {
    HANDLE handles[2] = {s.stop.handle, folder && s.change ? s.change->handle : INVALID_HANDLE_VALUE};
    const DWORD count = handles[1] != INVALID_HANDLE_VALUE ? 2 : 1;
    const DWORD woke =
        WaitForMultipleObjects(count, handles, FALSE, timeout ? static_cast<DWORD>(timeout->count()) : INFINITE);
    if (woke == WAIT_OBJECT_0 + 1) return WatchWake::kFolder;
    if (woke == WAIT_TIMEOUT) return WatchWake::kTimeout;
    return WatchWake::kStop;  // stopped, or the wait itself failed
}

void RunWatch(ConfigWatchState& s, bool opened) {
    WatchHooks hooks;
    hooks.open = [&s] { return OpenFolder(s); };
    hooks.rearm = [&s] { return s.change && FindNextChangeNotification(s.change->handle) != FALSE; };
    hooks.close = [&s] { s.change.reset(); };
    hooks.wait = [&s](bool folder, std::optional<std::chrono::milliseconds> timeout) {
        return WaitFor(s, folder, timeout);
    };
    hooks.stamp = [&s] { return StampOf(s.stamp_path); };
    hooks.now = [] { return std::chrono::steady_clock::now(); };
    hooks.on_change = s.on_change;
    hooks.watching = [&s](bool on) { s.watching.store(on); };
    RunConfigWatch(hooks, opened, s.mutex, s.tracker);
}

}  // namespace

ConfigWatch::ConfigWatch(const std::string& config_path, std::function<void()> on_change)
    : state_(std::make_unique<ConfigWatchState>()) {
    ConfigWatchState& s = *state_;
    s.on_change = std::move(on_change);
    std::wstring path;
    if (!s.stop.Valid() || !FileCallPath(config_path, path)) return;
    // A link is watched where its file lies: writes there touch nothing in the link's folder.
    std::wstring final_path;
    s.stamp_path = FinalPathOf(path, final_path) == FinalName::kNamed ? final_path : path;
    s.tracker = StartTracking(StampOf(s.stamp_path));
    // A folder that cannot be watched now (a network share not up yet) is tried
    // again on the thread, as after a lost watch.
    const bool opened = OpenFolder(s);
    s.watching.store(opened);
    try {
        thread_ = std::thread(RunWatch, std::ref(s), opened);
    } catch (const std::system_error&) {
        // No thread to spare: the program runs on, and the tray's reload still works.
        s.watching.store(false);
    }
}

ConfigWatch::~ConfigWatch() {
    if (!thread_.joinable()) return;
    SetEvent(state_->stop.handle);
    thread_.join();
}

bool ConfigWatch::OwnSave(const std::function<bool()>& save) {
    morvane::OwnSave stamps;
    stamps.found = StampOf(state_->stamp_path);
    const bool saved = save();
    stamps.written = StampOf(state_->stamp_path);
    std::lock_guard<std::mutex> lock(state_->mutex);
    NoteOwnSave(state_->tracker, stamps, std::chrono::steady_clock::now());
    return saved;
}

bool ConfigWatch::Watching() const { return thread_.joinable() && state_->watching.load(); }

}  // namespace morvane
