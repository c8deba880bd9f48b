// The tray menu as data: its items in order, with their commands, texts and
// check marks. The order lives here alone; the window procedure turns the list
// into a popup menu with one loop, and a native test checks the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/texts.h"

namespace morvane {

// Menu command ids; also the values TrackPopupMenu hands back.
enum class MenuCommand : uint32_t {
    kSeparator = 0,  // not a command: a line between items
    kClickThrough = 1001,
    kReloadConfig = 1002,
    kExit = 1003,
    kDayReport = 1004,
    kEditConfig = 1005,
    kAlerts = 1006,
    kStartWithWindows = 1007,
    kRouteCheck = 1008,
    kSendTestMessage = 1009,
    kPauseAlerts = 1010,
};

struct TrayMenuItem {
    MenuCommand command = MenuCommand::kSeparator;
    std::u16string text;   // empty for a separator
    bool checked = false;
};

// What the check marks show when the menu opens.
struct TrayMenuState {
    bool click_through = false;
    bool alerts = false;              // notifications on
    bool starts_with_windows = false; // the per-user Run value names this copy
    bool has_webhooks = false;        // at least one webhook line is in force
    bool paused = false;              // a pause of the notifications runs
};

// The menu as it is opened now, in `language`: the switches checked when on
// (the pause while it runs); the test message right after the notifications'
// switch, only while there is a webhook; exit last, after a separator.
std::vector<TrayMenuItem> BuildTrayMenu(const TrayMenuState& state, Language language);

}  // namespace morvane
