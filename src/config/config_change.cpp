// The decisions of the config.ini watcher, kept apart from the system calls so
// that a table of stamps and times can check them.
#include "config/config_change.h"

#include <algorithm>

namespace morvane {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

bool IsChange(const FileStamp& known, const FileStamp& fresh) {
    if (!fresh.exists) return false;
    if (!known.exists) return true;
    return fresh.write_time != known.write_time || fresh.size != known.size;
}

ChangeTracker StartTracking(const FileStamp& now_stamp) {
    ChangeTracker tracker;
    tracker.known = now_stamp;
    tracker.settled = now_stamp;
    tracker.seen = now_stamp;
    return tracker;
}

void NoteNotification(ChangeTracker& tracker, const FileStamp& fresh, steady_clock::time_point now) {
    if (fresh == tracker.seen) return;  // something else in the folder
    tracker.seen = fresh;
    // An editor's delete before its rename: the file's return is a change whatever its stamp.
    if (!fresh.exists) tracker.known = fresh;
    if (tracker.pending || IsChange(tracker.known, fresh)) {
        tracker.pending = true;
        tracker.last_change = now;
    }
}

void NoteOwnSave(ChangeTracker& tracker, const OwnSave& save, steady_clock::time_point now) {
    // The save's own notification may come before or after this call, and so
    // may those of its steps (a replace shows the file missing for a moment).
    // A file the save found other than the one in force was someone else's:
    // their text is in the file now, but not in force.
    if (save.found.exists && save.found != tracker.settled) {
        tracker.foreign = true;
        if (!tracker.pending) {
            tracker.pending = true;
            tracker.last_change = now;
        }
    }
    tracker.known = save.written;
    if (save.written.exists) tracker.settled = save.written;
}

std::optional<milliseconds> TimeToReport(const ChangeTracker& tracker, steady_clock::time_point now) {
    if (!tracker.pending) return std::nullopt;
    const auto left = tracker.last_change + kChangeQuiet - now;
    if (left <= steady_clock::duration::zero()) return milliseconds(0);
    return std::chrono::ceil<milliseconds>(left);
}

bool TakeDueChange(ChangeTracker& tracker, const FileStamp& fresh, steady_clock::time_point now) {
    if (!tracker.pending || now - tracker.last_change < kChangeQuiet) return false;
    const bool report = IsChange(tracker.known, fresh) || (tracker.foreign && fresh.exists);
    tracker.known = fresh;
    if (fresh.exists) tracker.settled = fresh;
    tracker.seen = fresh;
    tracker.pending = false;
    tracker.foreign = false;
    return report;
}

milliseconds ReopenWait(int failed_attempts) {
    milliseconds wait = kReopenFirstWait;
    for (int i = 0; i < failed_attempts && wait < kReopenLongestWait; ++i) wait *= 2;
    return std::min(wait, kReopenLongestWait);
}

void RunConfigWatch(const WatchHooks& hooks, bool opened, std::mutex& mutex, ChangeTracker& tracker) {
    bool open = opened;
    int failures = 0;
    steady_clock::time_point reopen_at = hooks.now();
    // The file as it is now goes through the tracker like a notification: after
    // a watch is lost or opened again, whatever happened meanwhile is a change.
    auto note_file = [&] {
        const FileStamp fresh = hooks.stamp();
        std::lock_guard<std::mutex> lock(mutex);
        NoteNotification(tracker, fresh, hooks.now());
    };
    for (;;) {
        std::optional<milliseconds> timeout;
        {
            std::lock_guard<std::mutex> lock(mutex);
            timeout = TimeToReport(tracker, hooks.now());
        }
        if (!open) {
            const milliseconds left = std::max(std::chrono::ceil<milliseconds>(reopen_at - hooks.now()), milliseconds(0));
            timeout = timeout ? std::min(*timeout, left) : left;
        }
        const WatchWake woke = hooks.wait(open, timeout);
        if (woke == WatchWake::kStop) return;
        if (woke == WatchWake::kFolder) {
            // Re-armed before the stamp is read, so a write just after the read still wakes us.
            if (!hooks.rearm()) {
                // The folder is gone, or its network share: this handle tells nothing more.
                hooks.close();
                open = false;
                failures = 0;
                reopen_at = hooks.now() + ReopenWait(failures);
                hooks.watching(false);
            }
            note_file();
            continue;
        }
        if (!open && hooks.now() >= reopen_at) {
            if (hooks.open()) {
                open = true;
                hooks.watching(true);
                note_file();
            } else {
                ++failures;
                reopen_at = hooks.now() + ReopenWait(failures);
            }
        }
        const FileStamp fresh = hooks.stamp();
        bool report = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            report = TakeDueChange(tracker, fresh, hooks.now());
        }
        if (report && hooks.on_change) hooks.on_change();
    }
}

}  // namespace morvane
