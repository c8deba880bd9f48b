// The tray menu's items, in the order the user sees them.
#include "ui/tray_menu.h"

namespace morvane {

std::vector<TrayMenuItem> BuildTrayMenu(const TrayMenuState& state) {
    return {
        {MenuCommand::kClickThrough, u"鼠标穿透", state.click_through},
        {MenuCommand::kReloadConfig, u"重载配置", false},
        {MenuCommand::kEditConfig, u"编辑配置", false},
        {MenuCommand::kDayReport, u"今日图表", false},
        {MenuCommand::kRouteCheck, u"路由诊断", false},
        {MenuCommand::kAlerts, u"通知", state.alerts},
        {MenuCommand::kStartWithWindows, u"开机启动", state.starts_with_windows},
        {MenuCommand::kSeparator, u"", false},
        {MenuCommand::kExit, u"退出", false},
    };
}

}  // namespace morvane
