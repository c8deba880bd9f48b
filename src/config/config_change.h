// Whether config.ini changed on disk, decided from the file's stamp (last write
// time and size) each time its folder reports something, and half a second of
// quiet before a change is told, so that an editor's several steps make one reload.
// Also the watch's loop, with the system behind a record of hooks: a folder
// whose watch is lost (removed, or a network folder gone) is opened again.
// No clock of its own: every call is given the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace morvane {

struct FileStamp {
    bool exists = false;
    uint64_t write_time = 0;  // in the system's own units (100 ns on Windows)
    uint64_t size = 0;        // bytes
    bool operator==(const FileStamp&) const = default;
};

// A missing file is no change (there is nothing to reload); a file that
// appears is one, and so is any other write time or size.
bool IsChange(const FileStamp& known, const FileStamp& fresh);

inline constexpr std::chrono::milliseconds kChangeQuiet{500};

struct ChangeTracker {
    FileStamp known;          // at the last report, the program's own save, or the start
    FileStamp settled;        // the same, but never a missing file: whose text is in force
    FileStamp seen;           // at the latest notification
    bool pending = false;     // a change waits for its quiet half second
    bool foreign = false;     // someone else's change pending when the program saved on top of it
    std::chrono::steady_clock::time_point last_change{};  // when `seen` last moved while pending
};

ChangeTracker StartTracking(const FileStamp& now_stamp);

// The folder reported something; `fresh` is the file's stamp now.
void NoteNotification(ChangeTracker& tracker, const FileStamp& fresh, std::chrono::steady_clock::time_point now);

// One of the program's own saves: the file as the save found it, and as the
// save left it.
struct OwnSave {
    FileStamp found;    // just before the save read the file
    FileStamp written;  // just after it wrote
};

// The program has just saved the file itself. Only the file it wrote is its
// own: a file that is not exactly that at the next notification, or a found
// file other than the one whose text is in force (someone saved, and the
// program's save read their text in), is someone else's change and is reported.
void NoteOwnSave(ChangeTracker& tracker, const OwnSave& save, std::chrono::steady_clock::time_point now);

// How long until a pending change is due; nothing when none is pending.
std::optional<std::chrono::milliseconds> TimeToReport(const ChangeTracker& tracker,
                                                      std::chrono::steady_clock::time_point now);

// When a pending change is due, settles it with the file's stamp now and tells
// whether it is to be reported (once); false when nothing is due yet.
bool TakeDueChange(ChangeTracker& tracker, const FileStamp& fresh, std::chrono::steady_clock::time_point now);

// After the folder's watch is lost: the wait before the next attempt to open
// it, by attempts failed so far (0 for the first), doubling up to a minute.
inline constexpr std::chrono::milliseconds kReopenFirstWait{250};
inline constexpr std::chrono::milliseconds kReopenLongestWait{60000};
std::chrono::milliseconds ReopenWait(int failed_attempts);

enum class WatchWake {
    kStop,    // the program is ending (or the wait itself failed)
    kFolder,  // the folder reported something
    kTimeout,
};

// What the watch's loop needs from the system. The Windows file fills it with
// the folder's change notification and a stop event; tests with fakes.
struct WatchHooks {
    std::function<bool()> open;   // starts watching the folder; false when it cannot now
    std::function<bool()> rearm;  // asks for the next notification; false when the watch is lost
    std::function<void()> close;  // lets go of a lost watch
    // Sleeps until the stop, the folder's notification (only when `folder`,
    // that is while the watch is open) or `timeout` (none: no limit).
    std::function<WatchWake(bool folder, std::optional<std::chrono::milliseconds> timeout)> wait;
    std::function<FileStamp()> stamp;  // the file's stamp now
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void()> on_change;        // once per change, after its quiet
    std::function<void(bool)> watching;     // whether the folder is watched, as it turns
};

// Runs the watch until the stop. `opened` tells whether the folder's watch was
// open already. `mutex` guards `tracker`, which the program's saves also note.
void RunConfigWatch(const WatchHooks& hooks, bool opened, std::mutex& mutex, ChangeTracker& tracker);

}  // namespace morvane
