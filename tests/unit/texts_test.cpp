// The table of texts: every text in both languages with the same placeholders,
// no Chinese left in the English texts, the Chinese texts of the panel, the
// tooltip, the menu and the notices exactly as the program has always shown
// them, and the filling of placeholders.
#include "platform/texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/utf.h"

namespace morvane {
namespace {

// The digits of every "{n}" in `text`, sorted.
std::string PlaceholdersOf(std::u16string_view text) {
    std::string found;
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == u'{' && text[i + 2] == u'}' && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
            found += static_cast<char>(text[i + 1]);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool HasChinese(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) {
        return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF);  // CJK, their punctuation, full width
    });
}

TEST(Texts, EveryTextInBothLanguagesWithTheSamePlaceholders) {
    for (size_t i = 0; i < kTextCount; ++i) {
        const auto id = static_cast<TextId>(i);
        const std::u16string_view zh = Text(Language::kZh, id);
        const std::u16string_view en = Text(Language::kEn, id);
        SCOPED_TRACE(testing::Message() << "text " << i << ": " << Utf16ToUtf8(zh));
        EXPECT_FALSE(zh.empty());
        EXPECT_FALSE(en.empty());
        const std::string placeholders = PlaceholdersOf(zh);
        EXPECT_EQ(PlaceholdersOf(en), placeholders);
        // Each of {1}..{n} once, so that every argument has its place.
        std::string expected;
        for (size_t n = 0; n < placeholders.size(); ++n) expected += static_cast<char>('1' + n);
        EXPECT_EQ(placeholders, expected);
        EXPECT_FALSE(HasChinese(en)) << Utf16ToUtf8(en);
    }
    EXPECT_TRUE(Text(Language::kZh, TextId::kCount).empty());
}

// Written out as the program showed them before there was a table: under zh
// every one stays byte for byte.
TEST(Texts, ChineseTextsAreThoseTheProgramHasAlwaysShown) {
    const struct {
        TextId id;
        std::u16string text;
    } cases[] = {
        {TextId::kHintNormal, u"拖动 | 右键托盘菜单 | Esc 退出"},
        {TextId::kHintClickThrough, u"穿透已开 (托盘菜单可恢复)"},
        {TextId::kTimeout, u"TIMEOUT"},
        {TextId::kStats, u"avg:{1}ms jit:{2}ms loss:{3}%"},
        {TextId::kStatsNoAnswer, u"avg:- jit:- loss:{1}%"},
        {TextId::kTrayInitialTip, u"Morvane 网络延迟监控"},
        {TextId::kTrayTipHead, u"Ping: "},
        {TextId::kTrayTipSeparator, u" | "},
        {TextId::kTrayTipMs, u"{1}ms"},
        {TextId::kMenuClickThrough, u"鼠标穿透"},
        {TextId::kMenuReloadConfig, u"重载配置"},
        {TextId::kMenuEditConfig, u"编辑配置"},
        {TextId::kMenuDayReport, u"今日图表"},
        {TextId::kMenuRouteCheck, u"路由诊断"},
        {TextId::kMenuAlerts, u"通知"},
        {TextId::kMenuStartWithWindows, u"开机启动"},
        {TextId::kMenuExit, u"退出"},
        {TextId::kNoticeTitleDown, u"目标断开"},
        {TextId::kNoticeTitleLossy, u"目标丢包"},
        {TextId::kNoticeTitleSlow, u"延迟偏高"},
        {TextId::kNoticeTitleUp, u"目标恢复"},
        {TextId::kNoticeTitleLossNormal, u"丢包恢复"},
        {TextId::kNoticeTitleNormal, u"延迟恢复正常"},
        {TextId::kRouteNoticeTitle, u"路由诊断"},
        {TextId::kLogsNotDeletedTitle, u"日志清理"},
        {TextId::kLogsNotDeletedText, u"无法删除 {1} 中的旧日志"},
        {TextId::kAutostartTitle, u"开机启动"},
        {TextId::kAutostartTooLong, u"程序所在路径过长 (超过 258 个字符)，无法开机启动"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(Text(Language::kZh, c.id), c.text);
    }
}

TEST(Texts, PlaceholdersAreFilledInOnePass) {
    // kRouteNoticeLine is "{1} 断开, {2}" and "{1} down, {2}".
    const struct {
        Language language;
        std::vector<std::u16string> args;
        std::u16string text;
    } cases[] = {
        {Language::kZh, {u"DNS", u"路由无丢包"}, u"DNS 断开, 路由无丢包"},
        {Language::kEn, {u"DNS", u"no loss on the route"}, u"DNS down, no loss on the route"},
        // An argument that looks like a placeholder is put in as it is.
        {Language::kEn, {u"{2}", u"{1}"}, u"{2} down, {1}"},
        {Language::kEn, {u"", u""}, u" down, "},
        // A missing argument leaves its placeholder.
        {Language::kEn, {u"DNS"}, u"DNS down, {2}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        const std::u16string_view a = c.args.size() > 0 ? std::u16string_view(c.args[0]) : std::u16string_view();
        if (c.args.size() == 2) {
            EXPECT_EQ(FormatText(c.language, TextId::kRouteNoticeLine, {a, c.args[1]}), c.text);
            EXPECT_EQ(FormatTextUtf8(c.language, TextId::kRouteNoticeLine, {Utf16ToUtf8(a), Utf16ToUtf8(c.args[1])}),
                      Utf16ToUtf8(c.text));
        } else {
            EXPECT_EQ(FormatText(c.language, TextId::kRouteNoticeLine, {a}), c.text);
        }
    }
    // A language may put the arguments in its own order.
    EXPECT_EQ(FormatPattern("{2}, {1}{3}", {"a", "b"}), "b, a{3}");
    EXPECT_EQ(FormatPattern("{0}{1}{", {"x"}), "{0}x{");
}

TEST(Texts, LanguageTags) {
    EXPECT_EQ(LanguageTag(Language::kZh), "zh-CN");
    EXPECT_EQ(LanguageTag(Language::kEn), "en");
}

}  // namespace
}  // namespace morvane
