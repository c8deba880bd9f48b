// The tray menu's list: its order, exit last after a separator, the check mark
// of click-through, and one id per command.
#include "ui/tray_menu.h"

#include <gtest/gtest.h>

#include <set>

namespace morvane {
namespace {

TEST(TrayMenu, ItemsInOrderWithExitLastAfterASeparator) {
    const std::vector<TrayMenuItem> menu = BuildTrayMenu(false);
    const std::vector<std::u16string> texts = {u"鼠标穿透", u"重载配置", u"今日图表", u"", u"退出"};
    ASSERT_EQ(menu.size(), texts.size());
    for (size_t i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[i].text, texts[i]);
        EXPECT_EQ(menu[i].command == MenuCommand::kSeparator, menu[i].text.empty());
    }
    EXPECT_EQ(menu.back().command, MenuCommand::kExit);
    EXPECT_EQ(menu[menu.size() - 2].command, MenuCommand::kSeparator);

    std::set<MenuCommand> commands;
    for (const TrayMenuItem& item : menu) {
        if (item.command != MenuCommand::kSeparator) {
            EXPECT_TRUE(commands.insert(item.command).second);
        }
    }
}

TEST(TrayMenu, ClickThroughIsCheckedWhenOnAndNothingElseEver) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        for (const TrayMenuItem& item : BuildTrayMenu(on)) {
            EXPECT_EQ(item.checked, on && item.command == MenuCommand::kClickThrough);
        }
    }
}

}  // namespace
}  // namespace morvane
