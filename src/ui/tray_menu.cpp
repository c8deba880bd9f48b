// The tray menu's items, in the order the user sees them.
#include "ui/tray_menu.h"

namespace morvane {

// A new item also needs its own case in ShowTrayMenu's switch; without one it appears in the menu,
// but choosing it does nothing.
std::vector<TrayMenuItem> BuildTrayMenu(const TrayMenuState& state, Language language) {
    // Each item owns its string, so ShowTrayMenu can pass a null-terminated c_str() to
    // AppendMenuW.
    const auto text = [language](TextId id) { return std::u16string(Text(language, id)); };
    // Position comes from this list, not from the ids: kExit is 1003 yet stands last.
    return {
        {MenuCommand::kClickThrough, text(TextId::kMenuClickThrough), state.click_through},
        {MenuCommand::kReloadConfig, text(TextId::kMenuReloadConfig), false},
        {MenuCommand::kEditConfig, text(TextId::kMenuEditConfig), false},
        {MenuCommand::kDayReport, text(TextId::kMenuDayReport), false},
        {MenuCommand::kRouteCheck, text(TextId::kMenuRouteCheck), false},
        {MenuCommand::kAlerts, text(TextId::kMenuAlerts), state.alerts},
        {MenuCommand::kStartWithWindows, text(TextId::kMenuStartWithWindows), state.starts_with_windows},
        {MenuCommand::kSeparator, u"", false},
        {MenuCommand::kExit, text(TextId::kMenuExit), false},
    };
}

}  // namespace morvane
