// The tray menu's items, in the order the user sees them.
#include "ui/tray_menu.h"

namespace morvane {

std::vector<TrayMenuItem> BuildTrayMenu(const TrayMenuState& state, Language language) {
    const auto text = [language](TextId id) { return std::u16string(Text(language, id)); };
    std::vector<TrayMenuItem> items = {
        {MenuCommand::kClickThrough, text(TextId::kMenuClickThrough), state.click_through},
        {MenuCommand::kReloadConfig, text(TextId::kMenuReloadConfig), false},
        {MenuCommand::kEditConfig, text(TextId::kMenuEditConfig), false},
        {MenuCommand::kDayReport, text(TextId::kMenuDayReport), false},
        {MenuCommand::kRouteCheck, text(TextId::kMenuRouteCheck), false},
        {MenuCommand::kAlerts, text(TextId::kMenuAlerts), state.alerts},
    };
    if (state.has_webhooks) items.push_back({MenuCommand::kSendTestMessage, text(TextId::kMenuSendTest), false});
    // After the items that were there before it, so that their places stay.
    items.push_back({MenuCommand::kStartWithWindows, text(TextId::kMenuStartWithWindows), state.starts_with_windows});
    items.push_back({MenuCommand::kPauseAlerts, text(TextId::kMenuPauseAlerts), state.paused});
    items.push_back({MenuCommand::kSeparator, u"", false});
    items.push_back({MenuCommand::kExit, text(TextId::kMenuExit), false});
    return items;
}

}  // namespace morvane
