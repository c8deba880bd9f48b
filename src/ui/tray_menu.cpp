// The tray menu's items, in the order the user sees them.
#include "ui/tray_menu.h"

namespace morvane {

std::vector<TrayMenuItem> BuildTrayMenu(bool click_through) {
    return {
        {MenuCommand::kClickThrough, u"鼠标穿透", click_through},
        {MenuCommand::kReloadConfig, u"重载配置", false},
        {MenuCommand::kDayReport, u"今日图表", false},
        {MenuCommand::kSeparator, u"", false},
        {MenuCommand::kExit, u"退出", false},
    };
}

}  // namespace morvane
