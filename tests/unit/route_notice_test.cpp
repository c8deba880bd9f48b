// The notice of a check after downs: targets grouped by where their answers end.
#include "notice/route_notice.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(RouteNotice, TargetsGroupedByWhereTheirAnswersEnd) {
    const std::u16string gateway = u"第 1 跳之后 (192.168.1.1)";
    const std::u16string isp = u"第 3 跳之后 (10.0.0.1)";
    struct Case {
        std::vector<DownTraceFinding> findings;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {{{u"one", gateway, ""}}, u"one 断开, 第 1 跳之后 (192.168.1.1)"},
        {{{u"one", gateway, ""}, {u"two", gateway, ""}}, u"one、two 断开, 第 1 跳之后 (192.168.1.1)"},
        {{{u"one", gateway, ""}, {u"far", isp, ""}, {u"two", gateway, ""}},
         u"one、two 断开, 第 1 跳之后 (192.168.1.1)\nfar 断开, 第 3 跳之后 (10.0.0.1)"},
        {{{u"a", gateway, ""}, {u"b", gateway, ""}, {u"c", gateway, ""}, {u"d", gateway, ""}, {u"e", gateway, ""}},
         u"a、b、c +2 断开, 第 1 跳之后 (192.168.1.1)"},
        {{{std::u16string(30, u'L'), gateway, ""}},
         std::u16string(19, u'L') + u"… 断开, 第 1 跳之后 (192.168.1.1)"},
    };
    for (const Case& c : cases) {
        const AlertNotice notice = BuildRouteNotice(c.findings, Language::kZh);
        EXPECT_EQ(notice.title, u"路由诊断");
        EXPECT_EQ(notice.text, c.text);
        EXPECT_TRUE(notice.any_down);
    }
    // In English, with the places worded in English by the check.
    const std::u16string after = u"after hop 1 (192.168.1.1)";
    const AlertNotice english =
        BuildRouteNotice({{u"one", after, ""}, {u"far", u"loss from hop 3", ""}, {u"two", after, ""}}, Language::kEn);
    EXPECT_EQ(english.title, u"Route check");
    EXPECT_EQ(english.text, u"one, two down, after hop 1 (192.168.1.1)\nfar down, loss from hop 3");
    // Many places: the text stays within the shell's field.
    std::vector<DownTraceFinding> many;
    for (int i = 0; i < 40; ++i) many.push_back({u"target", u"第 " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u" 跳" + std::u16string(1, static_cast<char16_t>(u'a' + i)), ""});
    EXPECT_LE(BuildRouteNotice(many, Language::kZh).text.size(), kNoticeTextMaxUnits);
}

}  // namespace
}  // namespace morvane
