// The tray's notification switch. Choosing it writes `alert = on|off` into
// config.ini; a file that refuses the change (read-only, say) keeps its old
// value, so the switch holds the user's choice until the file's own value
// changes, and from then on the file decides again.
#pragma once

#include <optional>
#include <string>

namespace morvane {

struct AlertSwitch {
    std::optional<bool> held;          // the menu's choice while it overrides the file
    bool file_value_when_set = true;   // what the file said right after that choice

    // The user chose `on`; the file says `file_value_after_save` after the
    // attempt to save it (`on` when saved, the old value when refused).
    void Set(bool on, bool file_value_after_save) {
        held = on;
        file_value_when_set = file_value_after_save;
    }

    // Whether notifications are on, given the file's value at this reload. An
    // edit of the file's value ends the hold: the user has spoken there since.
    bool Effective(bool file_value) {
        if (held && file_value != file_value_when_set) held.reset();
        return held.value_or(file_value);
    }
};

// Writes `alert = on` or `alert = off` into the existing config.ini at `path`
// (every `alert` line, or one line added) and returns whether the file now
// says so. A missing, unreadable, undecodable or read-only file is left alone.
bool SaveAlertSwitch(const std::string& path, bool on);

}  // namespace morvane
