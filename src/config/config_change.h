// Whether config.ini changed on disk, decided from the file's stamp (last write
// time and size) each time its folder reports something, and half a second of
// quiet before a change is told, so that an editor's several steps make one reload.
// No clock of its own: every call is given the time.
#pragma once

#include <chrono>
#include <cstdint>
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
    FileStamp seen;           // at the latest notification
    bool pending = false;     // a change waits for its quiet half second
    bool foreign = false;     // someone else's change pending when the program saved on top of it
    std::chrono::steady_clock::time_point last_change{};  // when `seen` last moved while pending
};

ChangeTracker StartTracking(const FileStamp& now_stamp);

// The folder reported something; `fresh` is the file's stamp now.
void NoteNotification(ChangeTracker& tracker, const FileStamp& fresh, std::chrono::steady_clock::time_point now);

// The program has just saved the file itself; `fresh` is its stamp now.
void NoteOwnSave(ChangeTracker& tracker, const FileStamp& fresh);

// How long until a pending change is due; nothing when none is pending.
std::optional<std::chrono::milliseconds> TimeToReport(const ChangeTracker& tracker,
                                                      std::chrono::steady_clock::time_point now);

// When a pending change is due, settles it with the file's stamp now and tells
// whether it is to be reported (once); false when nothing is due yet.
bool TakeDueChange(ChangeTracker& tracker, const FileStamp& fresh, std::chrono::steady_clock::time_point now);

}  // namespace morvane
