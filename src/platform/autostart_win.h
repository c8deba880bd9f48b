// "Start with Windows" for the tray menu: the per-user Run entry
// (HKEY_CURRENT_USER\...\CurrentVersion\Run, value "Morvane") read and written.
// Per user, so no administrator rights are needed. Windows only.
#pragma once

#include <string>

namespace morvane {

// Whether the Run entry exists and starts the executable at `exe_path_utf8`
// (GetExeFileName()). An entry naming a copy elsewhere does not count, nor one
// too long for the system to start (RunCommandFits).
bool StartsWithWindows(const std::string& exe_path_utf8);

// On: the entry starts `exe_path_utf8` (an entry that already does is kept
// as it is, arguments and all); a path whose command would be too long to
// start is refused with false, and nothing is written. Off: an entry that
// names it is removed, too long or not; one naming another copy is that
// copy's and stays. True when the registry now
// says what was asked; when the key cannot be opened or written, false and
// nothing changed. No other key or value is touched.
bool SetStartWithWindows(bool on, const std::string& exe_path_utf8);

}  // namespace morvane
