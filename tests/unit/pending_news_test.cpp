// The tray's kept news: what one notice tells once the icon is back, after
// rounds of changes that the shell could not show, and when a refused notice
// is tried again.
#include "state/pending_news.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "notice/alert_notice.h"

namespace morvane {
namespace {

// One round of changes over the targets configured at that round.
struct Round {
    std::vector<Target> targets;
    std::vector<AlertEvent> events;
};

const Target kA{u"A", "10.0.0.1", 100};
const Target kB{u"B", "10.0.0.2", 100};
const Target kC{u"C", "10.0.0.3", 100};
const Target kAElsewhere{u"A", "10.0.0.9", 100};  // same label, another host

// The notice shown when the icon comes back after `rounds`, as title and text
// on two lines (empty when nothing is shown).
std::string NoticeAfter(const std::vector<Round>& rounds) {
    PendingNews pending;
    for (const Round& r : rounds) KeepNews(pending, r.events, r.targets);
    const NewsRound round = PendingRound(pending);
    const std::optional<AlertNotice> notice = BuildAlertNotice(round.events, round.targets, Language::kZh);
    return notice ? Utf16ToUtf8(notice->title + u"\n" + notice->text) : std::string();
}

TEST(PendingNews, OneNoticeOfTheLatestNewsOfEachTarget) {
    struct Case {
        const char* name;
        std::vector<Round> rounds;
        std::string shown;
    };
    const std::vector<Target> ab = {kA, kB};
    const std::vector<Case> cases = {
        {"nothing kept", {}, ""},
        {"a round without news", {{ab, {}}}, ""},
        {"a down", {{ab, {{AlertKind::kDown, 0}}}}, "目标断开\nA 断开"},
        // The up's own down time runs from the first lost sample, so it
        // measures the whole outage whether or not its down was told.
        {"down then up: only the up",
         {{ab, {{AlertKind::kDown, 0}}}, {ab, {{AlertKind::kUp, 0, 12000}}}},
         "目标恢复\nA 恢复，中断 12 秒"},
        {"up then down again: only the down",
         {{ab, {{AlertKind::kUp, 0, 3000}}}, {ab, {{AlertKind::kDown, 0}}}},
         "目标断开\nA 断开"},
        {"two targets in two rounds: both named",
         {{ab, {{AlertKind::kDown, 0}}}, {ab, {{AlertKind::kSlow, 1}}}},
         "目标断开\nA 断开\nB 延迟偏高"},
        {"another target's news leaves the first one's",
         {{ab, {{AlertKind::kDown, 0}, {AlertKind::kDown, 1}}}, {ab, {{AlertKind::kUp, 1, 4000}}}},
         "目标断开\nA 断开\nB 恢复，中断 4 秒"},
        {"every change of one round is kept",
         {{ab, {{AlertKind::kSlow, 0}}}, {ab, {{AlertKind::kUp, 0, 2000}, {AlertKind::kNormal, 0}}}},
         "目标恢复\nA 恢复，中断 2 秒\nA 延迟恢复正常"},
        {"a reload reorders the targets: kept by label and host, not by place",
         {{{kA, kB}, {{AlertKind::kDown, 0}}}, {{kB, kA}, {{AlertKind::kSlow, 0}}}},
         "目标断开\nA 断开\nB 延迟偏高"},
        {"same label, another host: another target",
         {{{kA, kAElsewhere}, {{AlertKind::kDown, 0}}}, {{kA, kAElsewhere}, {{AlertKind::kSlow, 1}}}},
         "目标断开\nA 断开\nA 延迟偏高"},
        {"a target removed by a reload ends silently",
         {{{kA, kB}, {{AlertKind::kDown, 0}}}, {{kB, kC}, {{AlertKind::kSlow, 1}}}},
         "延迟偏高\nC 延迟偏高"},
        {"an event naming no target is ignored", {{ab, {{AlertKind::kDown, 5}}}}, ""},
        // Each pair keeps its own latest change: a lossy after a slow does not
        // hide the slow, whose "normal" would otherwise come out of nowhere.
        {"slow, then lossy: both", {{ab, {{AlertKind::kSlow, 0}}}, {ab, {{AlertKind::kLossy, 0}}}},
         "目标丢包\nA 丢包\nA 延迟偏高"},
        {"lossy, then up: both", {{ab, {{AlertKind::kLossy, 0}}}, {ab, {{AlertKind::kUp, 0, 2000}}}},
         "目标丢包\nA 恢复，中断 2 秒\nA 丢包"},
        {"slow, then normal: the normal", {{ab, {{AlertKind::kSlow, 0}}}, {ab, {{AlertKind::kNormal, 0}}}},
         "延迟恢复正常\nA 延迟恢复正常"},
        // A down ends slowness and loss silently: they are no longer true.
        {"slow and lossy, then down: the down alone",
         {{ab, {{AlertKind::kSlow, 0}}}, {ab, {{AlertKind::kLossy, 0}}}, {ab, {{AlertKind::kDown, 0}}}},
         "目标断开\nA 断开"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoticeAfter(c.rounds), c.shown);
    }
}

// Refusals of the notice, one step after another: a single refusal is tried
// again at the next round, a second one waits, a new shell or new news starts over.
TEST(PendingNews, ARefusedNoticeIsTriedOnceMoreThenWaits) {
    PendingNews pending;
    KeepNews(pending, {{AlertKind::kDown, 0}}, {kA});
    EXPECT_FALSE(RetryDue(pending));  // the first try is the notice call's own

    NoteNoticeTried(pending, false);
    EXPECT_TRUE(RetryDue(pending));
    NoteIconBack(pending);  // the shell restarted before the retry
    NoteNoticeTried(pending, false);  // a fresh shell's refusal earns its own retry
    EXPECT_TRUE(RetryDue(pending));
    NoteNoticeTried(pending, false);  // the retry refused too
    EXPECT_FALSE(RetryDue(pending));
    EXPECT_TRUE(HasNews(pending));  // kept for the icon's return

    NoteNoticeTried(pending, true);
    EXPECT_FALSE(HasNews(pending));
    EXPECT_FALSE(RetryDue(pending));

    // New news after two refusals is a fresh try, with its own retry.
    KeepNews(pending, {{AlertKind::kSlow, 0}}, {kA});
    NoteNoticeTried(pending, false);
    NoteNoticeTried(pending, false);
    KeepNews(pending, {{AlertKind::kNormal, 0}}, {kA});
    NoteNoticeTried(pending, false);
    EXPECT_TRUE(RetryDue(pending));
}

// One-off notices kept while they cannot be shown: each once, the newest few.
TEST(PendingNews, OneOffNoticesAreKeptOnceAndTheNewestFew) {
    PendingNews pending;
    KeepOneOff(pending, {u"指标服务", u"端口已被占用", false, true});
    KeepOneOff(pending, {u"路由诊断", u"A 断开", true, false});
    KeepOneOff(pending, {u"指标服务", u"端口已被占用", false, true});  // the same again: moved to the end, once
    ASSERT_EQ(pending.one_offs.size(), 2u);
    EXPECT_EQ(pending.one_offs[0].title, u"路由诊断");
    EXPECT_EQ(pending.one_offs[1].title, u"指标服务");
    for (int i = 0; i < 6; ++i) KeepOneOff(pending, {u"日志", std::u16string(1, static_cast<char16_t>(u'a' + i)), false, true});
    ASSERT_EQ(pending.one_offs.size(), kMaxKeptNotices);
    EXPECT_EQ(pending.one_offs.front().text, u"c");
    EXPECT_EQ(pending.one_offs.back().text, u"f");
    EXPECT_FALSE(HasNews(pending)) << "one-offs are not target news";
}

}  // namespace
}  // namespace morvane
