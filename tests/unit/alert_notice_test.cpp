// The cycle's tray notification: one line per kind in a fixed order, a few
// labels and a count for the rest, down times in words, the title by the most
// severe change, and the shell's limits kept without breaking a character.
#include "notice/alert_notice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/utf.h"

namespace morvane {
namespace {

std::vector<Target> Targets(const std::vector<std::u16string>& labels) {
    std::vector<Target> targets;
    for (const std::u16string& label : labels) targets.push_back({label, "127.0.0.1", 100});
    return targets;
}

// Formatted rather than concatenated: GCC 12 for Windows misreads a short
// string concatenation here as an overlapping copy.
std::u16string Labelled(size_t i) {
    char text[24];
    std::snprintf(text, sizeof text, "T%zu", i);
    return WidenAscii(text);
}

// A UTF-16 text survives the round trip through UTF-8 only when it holds no
// unpaired surrogate (those come back as U+FFFD).
bool WellFormed(const std::u16string& text) { return Utf8ToUtf16(Utf16ToUtf8(text)) == text; }

std::string Show(const std::u16string& text) { return Utf16ToUtf8(text); }

// A round's events and the notice they must give.
struct NoticeCase {
    std::vector<AlertEvent> events;
    std::u16string title;
    std::u16string text;
    bool any_down;
    bool any_slow;
};

void ExpectNotices(const std::vector<NoticeCase>& cases, const std::vector<Target>& targets,
                   Language language = Language::kZh) {
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto notice = BuildAlertNotice(cases[i].events, targets, language);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(Show(notice->title), Show(cases[i].title));
        EXPECT_EQ(Show(notice->text), Show(cases[i].text));
        EXPECT_EQ(notice->any_down, cases[i].any_down);
        EXPECT_EQ(notice->any_slow, cases[i].any_slow);
    }
}

TEST(AlertNotice, NothingToTellGivesNoNotice) {
    const std::vector<Target> targets = Targets({u"DNS"});
    EXPECT_FALSE(BuildAlertNotice({}, targets, Language::kZh).has_value());
    EXPECT_FALSE(BuildAlertNotice({{AlertKind::kDown, 1}}, targets, Language::kZh).has_value());  // no such target
}

TEST(AlertNotice, EachKindAndMixturesGiveTitleLinesInOrderAndColour) {
    const std::vector<Target> targets = Targets({u"DNS", u"Game", u"Web", u"网关", u"NAS", u"VPN"});
    const std::vector<NoticeCase> cases = {
        {{{AlertKind::kDown, 0}}, u"目标断开", u"DNS 断开", true, false},
        {{{AlertKind::kUp, 0, 134000}}, u"目标恢复", u"DNS 恢复，中断 2 分 14 秒", false, false},
        {{{AlertKind::kSlow, 3}}, u"延迟偏高", u"网关 延迟偏高", false, true},
        {{{AlertKind::kNormal, 3}}, u"延迟恢复正常", u"网关 延迟恢复正常", false, false},
        // Given in any order, told down, up, slow, normal.
        {{{AlertKind::kNormal, 0}, {AlertKind::kDown, 1}, {AlertKind::kSlow, 2}, {AlertKind::kUp, 3, 12000},
          {AlertKind::kDown, 4}, {AlertKind::kUp, 5, 3000}},
         u"目标断开",
         u"Game、NAS 断开\n网关 恢复，中断 12 秒；VPN 恢复，中断 3 秒\nWeb 延迟偏高\nDNS 延迟恢复正常", true, true},
        {{{AlertKind::kUp, 0, 1000}, {AlertKind::kSlow, 1}}, u"延迟偏高", u"DNS 恢复，中断 1 秒\nGame 延迟偏高", false,
         true},
        {{{AlertKind::kNormal, 1}, {AlertKind::kUp, 0, 61000}}, u"目标恢复",
         u"DNS 恢复，中断 1 分 1 秒\nGame 延迟恢复正常", false, false},
        // Beyond three named targets, the rest are counted.
        {{{AlertKind::kUp, 0, 1000}, {AlertKind::kUp, 1, 2000}, {AlertKind::kUp, 2, 3000}, {AlertKind::kUp, 3, 4000},
          {AlertKind::kUp, 4, 5000}},
         u"目标恢复", u"DNS 恢复，中断 1 秒；Game 恢复，中断 2 秒；Web 恢复，中断 3 秒；+2 恢复", false, false},
        {{{AlertKind::kSlow, 5}, {AlertKind::kSlow, 4}, {AlertKind::kSlow, 3}, {AlertKind::kSlow, 2}},
         u"延迟偏高", u"VPN、NAS、网关 +1 延迟偏高", false, true},
    };
    ExpectNotices(cases, targets);
}

// Lines down, up, lossy, slow, loss normal, normal; titles 目标断开 > 目标丢包 >
// 延迟偏高 > 目标恢复 > 丢包恢复 > 延迟恢复正常, each pair of neighbours shown.
TEST(AlertNotice, LossKindsTakeTheirPlaceAmongTheOthers) {
    const std::vector<Target> targets = Targets({u"DNS", u"Game", u"Web", u"网关", u"NAS", u"VPN"});
    using K = AlertKind;
    const std::vector<NoticeCase> cases = {
        {{{K::kLossy, 1}}, u"目标丢包", u"Game 丢包", false, true},
        {{{K::kLossNormal, 1}}, u"丢包恢复", u"Game 丢包恢复", false, false},
        {{{K::kNormal, 0}, {K::kLossNormal, 1}, {K::kSlow, 2}, {K::kLossy, 3}, {K::kUp, 4, 2000}, {K::kDown, 5}},
         u"目标断开", u"VPN 断开\nNAS 恢复，中断 2 秒\n网关 丢包\nWeb 延迟偏高\nGame 丢包恢复\nDNS 延迟恢复正常", true, true},
        {{{K::kLossy, 0}, {K::kDown, 1}}, u"目标断开", u"Game 断开\nDNS 丢包", true, true},
        {{{K::kSlow, 0}, {K::kLossy, 1}}, u"目标丢包", u"Game 丢包\nDNS 延迟偏高", false, true},
        {{{K::kLossNormal, 0}, {K::kUp, 1, 1000}}, u"目标恢复", u"Game 恢复，中断 1 秒\nDNS 丢包恢复", false, false},
        {{{K::kNormal, 0}, {K::kLossNormal, 0}}, u"丢包恢复", u"DNS 丢包恢复\nDNS 延迟恢复正常", false, false},
        {{{K::kLossy, 5}, {K::kLossy, 4}, {K::kLossy, 3}, {K::kLossy, 2}, {K::kLossNormal, 1}, {K::kLossNormal, 0}},
         u"目标丢包", u"VPN、NAS、网关 +1 丢包\nGame、DNS 丢包恢复", false, true},
    };
    ExpectNotices(cases, targets);
}

// The same notices in English: every title, every kind's line, the list of
// labels, the count of the rest and the down time in the other language's words.
TEST(AlertNotice, EnglishNotices) {
    const std::vector<Target> targets = Targets({u"DNS", u"Game", u"Web", u"网关", u"NAS", u"VPN"});
    using K = AlertKind;
    const std::vector<NoticeCase> cases = {
        {{{K::kDown, 0}}, u"Target down", u"DNS down", true, false},
        {{{K::kUp, 0, 134000}}, u"Target back up", u"DNS back up, down for 2 min 14 s", false, false},
        {{{K::kLossy, 1}}, u"Packet loss", u"Game losing packets", false, true},
        {{{K::kSlow, 3}}, u"High latency", u"网关 slow", false, true},
        {{{K::kLossNormal, 1}}, u"Loss back to normal", u"Game loss back to normal", false, false},
        {{{K::kNormal, 3}}, u"Latency back to normal", u"网关 latency back to normal", false, false},
        {{{K::kNormal, 0}, {K::kDown, 1}, {K::kSlow, 2}, {K::kUp, 3, 12000}, {K::kDown, 4}, {K::kUp, 5, 400}},
         u"Target down",
         u"Game, NAS down\n网关 back up, down for 12 s; VPN back up, down for under 1 s\nWeb slow\n"
         u"DNS latency back to normal",
         true, true},
        {{{K::kUp, 0, 1000}, {K::kUp, 1, 2000}, {K::kUp, 2, 3605000}, {K::kUp, 3, 4000}, {K::kUp, 4, 5000}},
         u"Target back up",
         u"DNS back up, down for 1 s; Game back up, down for 2 s; Web back up, down for 1 h 0 min 5 s; +2 back up",
         false, false},
        {{{K::kSlow, 5}, {K::kSlow, 4}, {K::kSlow, 3}, {K::kSlow, 2}}, u"High latency", u"VPN, NAS, 网关 +1 slow", false,
         true},
    };
    ExpectNotices(cases, targets, Language::kEn);
}

TEST(AlertNotice, ADeadUplinkIsOneShortLine) {
    std::vector<std::u16string> labels;
    std::vector<AlertEvent> events;
    for (size_t i = 0; i < 12; ++i) {
        labels.push_back(Labelled(i));
        events.push_back({AlertKind::kDown, i});
    }
    const auto notice = BuildAlertNotice(events, Targets(labels), Language::kZh);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(Show(notice->title), "目标断开");
    EXPECT_EQ(Show(notice->text), "T0、T1、T2 +9 断开");
}

TEST(AlertNotice, DownTimeInWholeSecondsRoundedToNearest) {
    struct Case {
        int64_t ms;
        std::u16string zh, en;
    };
    const std::vector<Case> cases = {
        {-5, u"不到 1 秒", u"under 1 s"},
        {0, u"不到 1 秒", u"under 1 s"},
        {499, u"不到 1 秒", u"under 1 s"},
        {500, u"1 秒", u"1 s"},
        {999, u"1 秒", u"1 s"},
        {14000, u"14 秒", u"14 s"},
        {59499, u"59 秒", u"59 s"},
        {59500, u"1 分 0 秒", u"1 min 0 s"},
        {134000, u"2 分 14 秒", u"2 min 14 s"},
        {3599499, u"59 分 59 秒", u"59 min 59 s"},
        {3605000, u"1 小时 0 分 5 秒", u"1 h 0 min 5 s"},
        {3734000, u"1 小时 2 分 14 秒", u"1 h 2 min 14 s"},
        {90000000, u"25 小时 0 分 0 秒", u"25 h 0 min 0 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(Show(FormatDownTime(c.ms, Language::kZh)), Show(c.zh));
        EXPECT_EQ(Show(FormatDownTime(c.ms, Language::kEn)), Show(c.en));
    }
}

TEST(AlertNotice, CutKeepsSurrogatePairsWholeAndEndsInEllipsis) {
    const std::u16string smile = u"\U0001F600";  // two units
    struct Case {
        std::u16string text;
        size_t max;
        std::u16string cut;
    };
    const std::vector<Case> cases = {
        {u"abc", 3, u"abc"},
        {u"abcd", 3, u"ab…"},
        {u"a" + smile + u"b", 3, u"a…"},        // the pair would be split: dropped whole
        {u"ab" + smile + u"c", 4, u"ab…"},
        {smile + smile + u"c", 4, smile + u"…"},
        {u"ab\ncd", 4, u"ab…"},                 // no ellipsis alone on a new line
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CutWithEllipsis(cases[i].text, cases[i].max), cases[i].cut);
    }
}

TEST(AlertNotice, LongLabelsStayWithinTheShellsFields) {
    std::u16string emoji;
    for (int i = 0; i < 40; ++i) emoji += u"\U0001F600";
    const std::u16string latin(300, u'x');

    // One long label is shortened, the other kinds still show.
    const auto one = BuildAlertNotice({{AlertKind::kDown, 0}, {AlertKind::kNormal, 1}}, Targets({emoji, u"DNS"}), Language::kZh);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->text, emoji.substr(0, 18) + u"… 断开\nDNS 延迟恢复正常");

    // Every kind with many long labels: more than the field holds, cut at its end.
    std::vector<std::u16string> labels;
    std::vector<AlertEvent> events;
    for (size_t i = 0; i < 20; ++i) {
        labels.push_back((i % 2 == 0 ? emoji : latin) + Labelled(i));
        events.push_back({static_cast<AlertKind>(i % 4), i, 3734000});
    }
    const auto many = BuildAlertNotice(events, Targets(labels), Language::kZh);
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(many->text.size(), kNoticeTextMaxUnits);
    EXPECT_EQ(many->text.back(), u'…');
    EXPECT_TRUE(WellFormed(many->text));
    EXPECT_LE(many->title.size(), kNoticeTitleMaxUnits);
    EXPECT_EQ(many->text.substr(0, 19), emoji.substr(0, 18) + u"…");
}

}  // namespace
}  // namespace morvane
