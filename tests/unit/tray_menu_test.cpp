// The tray menu's list: its order, exit last after a separator, the check mark
// of each switch, and one id per command.
#include "ui/tray_menu.h"

#include <gtest/gtest.h>

#include <set>

namespace morvane {
namespace {

TEST(TrayMenu, ItemsInOrderWithExitLastAfterASeparator) {
    struct Case {
        Language language;
        bool webhooks;
        std::vector<std::u16string> texts;
    } cases[] = {
        {Language::kZh, false,
         {u"鼠标穿透", u"重载配置", u"编辑配置", u"今日图表", u"路由诊断", u"通知", u"开机启动", u"暂停通知 1 小时", u"",
          u"退出"}},
        {Language::kEn, false,
         {u"Click-through", u"Reload configuration", u"Edit configuration", u"Today's chart", u"Route check",
          u"Notifications", u"Start with Windows", u"Pause notifications for 1 hour", u"", u"Exit"}},
        // The test message right after the notifications' switch, only while there is a webhook.
        {Language::kZh, true,
         {u"鼠标穿透", u"重载配置", u"编辑配置", u"今日图表", u"路由诊断", u"通知", u"发送测试消息", u"开机启动",
          u"暂停通知 1 小时", u"", u"退出"}},
        {Language::kEn, true,
         {u"Click-through", u"Reload configuration", u"Edit configuration", u"Today's chart", u"Route check",
          u"Notifications", u"Send a test message", u"Start with Windows", u"Pause notifications for 1 hour", u"",
          u"Exit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        TrayMenuState state;
        state.has_webhooks = c.webhooks;
        const std::vector<TrayMenuItem> menu = BuildTrayMenu(state, c.language);
        ASSERT_EQ(menu.size(), c.texts.size());
        for (size_t i = 0; i < menu.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(menu[i].text, c.texts[i]);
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
}

TEST(TrayMenu, EachSwitchChecksItsOwnItemAndNothingElse) {
    struct Case {
        TrayMenuState state;
        MenuCommand checked;
    };
    const Case cases[] = {
        {{true, false, false, true, false}, MenuCommand::kClickThrough},
        {{false, true, false, true, false}, MenuCommand::kAlerts},
        {{false, false, true, true, false}, MenuCommand::kStartWithWindows},
        {{false, false, false, true, true}, MenuCommand::kPauseAlerts},
        {{false, false, false, true, false}, MenuCommand::kSeparator},  // none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.checked));
        for (const TrayMenuItem& item : BuildTrayMenu(c.state, Language::kZh)) {
            EXPECT_EQ(item.checked, item.command == c.checked && c.checked != MenuCommand::kSeparator);
        }
    }
}

}  // namespace
}  // namespace morvane
