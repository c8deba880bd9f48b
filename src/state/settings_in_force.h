// Which settings are in force: those read from config.ini, with the tray's
// notification switch over the file's `alert` while the switch holds.
#pragma once

#include "config/settings.h"
#include "state/app_state.h"

namespace morvane {

// Puts settings just read from config.ini in force (ApplySettings follows):
// the tray's notification switch, while it holds, wins over the file's `alert`.
void TakeSettings(AppState& app, Settings loaded);

// The tray's notification item: writes `alert = on|off` into config.ini and
// puts the choice in force. A file that refuses it keeps its value, and the
// choice holds until that value changes. True when the file was written.
bool SwitchAlerts(AppState& app, bool on);

}  // namespace morvane
