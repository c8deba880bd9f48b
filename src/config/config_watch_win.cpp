// The Win32 side of the config.ini watch: the folder's change notification, the
// file's stamp, and the thread that waits on both and on a stop event. What
// counts as a change is decided in config/config_change.h.
#include "config/config_watch_win.h"

#include <windows.h>

#include <chrono>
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
    ChangeNotification change{INVALID_HANDLE_VALUE};
    std::mutex mutex;  // guards `tracker`: NoteOwnSave comes from the program's threads
    ChangeTracker tracker;
};

namespace {

void RunWatch(ConfigWatchState& s) {
    using std::chrono::steady_clock;
    HANDLE handles[2] = {s.stop.handle, s.change.handle};
    DWORD count = 2;
    for (;;) {
        DWORD timeout = INFINITE;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (const auto wait = TimeToReport(s.tracker, steady_clock::now())) {
                timeout = static_cast<DWORD>(wait->count());
            }
        }
        const DWORD woke = WaitForMultipleObjects(count, handles, FALSE, timeout);
        if (woke == WAIT_OBJECT_0 + 1) {
            // Re-armed before the stamp is read, so a write just after the read still wakes us.
            if (!FindNextChangeNotification(s.change.handle)) count = 1;  // the folder is gone
            const FileStamp fresh = StampOf(s.stamp_path);
            std::lock_guard<std::mutex> lock(s.mutex);
            NoteNotification(s.tracker, fresh, steady_clock::now());
        } else if (woke == WAIT_TIMEOUT) {
            const FileStamp fresh = StampOf(s.stamp_path);
            bool report = false;
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                report = TakeDueChange(s.tracker, fresh, steady_clock::now());
            }
            if (report && s.on_change) s.on_change();
        } else {
            return;  // stopped, or the wait itself failed
        }
    }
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
    s.change.handle = FindFirstChangeNotificationW(
        FolderOf(s.stamp_path).c_str(), FALSE,
        FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE);
    if (!s.change.Valid()) return;
    try {
        thread_ = std::thread(RunWatch, std::ref(s));
    } catch (const std::system_error&) {
        // No thread to spare: the program runs on, and the tray's reload still works.
    }
}

ConfigWatch::~ConfigWatch() {
    if (!thread_.joinable()) return;
    SetEvent(state_->stop.handle);
    thread_.join();
}

void ConfigWatch::NoteOwnSave() {
    const FileStamp fresh = StampOf(state_->stamp_path);
    std::lock_guard<std::mutex> lock(state_->mutex);
    morvane::NoteOwnSave(state_->tracker, fresh);
}

bool ConfigWatch::Watching() const { return thread_.joinable(); }

}  // namespace morvane
