// The decisions of the config.ini watcher, kept apart from the system calls so
// that a table of stamps and times can check them.
#include "config/config_change.h"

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

void NoteOwnSave(ChangeTracker& tracker, const FileStamp& fresh) {
    // The save's own notification may come before or after this call. A pending
    // change that saw some other version of the file was someone else's, and stays.
    if (tracker.pending && tracker.seen != fresh) tracker.foreign = true;
    tracker.known = fresh;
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
    tracker.seen = fresh;
    tracker.pending = false;
    tracker.foreign = false;
    return report;
}

}  // namespace morvane
