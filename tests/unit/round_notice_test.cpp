// A round's changes as the data every channel renders: each item's kind,
// target and figures from the row of the same label and host.
#include "notice/round_notice.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TargetStatus Row(const Target& target, int32_t last_ms, float loss) {
    TargetStatus row;
    row.label = target.label;
    row.host = target.host;
    row.last_ms = last_ms;
    row.loss = loss;
    return row;
}

TEST(RoundNotice, ItemsCarryTheirTargetsFigures) {
    const Target a{u"A", "192.0.2.1", 100};
    const Target b{u"B", "example.org:443", 100};
    const Target a_elsewhere{u"A", "192.0.2.9", 100};
    // Kept news names its targets in its own order; the rows are the round's.
    const std::vector<Target> targets = {b, a};
    const std::vector<TargetStatus> rows = {Row(a_elsewhere, 5, 0.0f), Row(a, -1, 0.25f), Row(b, 42, 0.05f)};
    const std::vector<AlertEvent> events = {
        {AlertKind::kDown, 1, 3000}, {AlertKind::kUp, 0, 335000}, {AlertKind::kLossy, 0, 0}, {AlertKind::kSlow, 7, 0}};
    const Notice notice = BuildRoundNotice(events, targets, rows, 1766023325000, 480);
    EXPECT_EQ(notice.unix_ms, 1766023325000);
    EXPECT_EQ(notice.utc_offset_minutes, 480);
    ASSERT_EQ(notice.items.size(), 3u);  // the event naming no target is left out

    const NoticeItem& down = notice.items[0];
    EXPECT_EQ(down.kind, NoticeKind::kDown);
    EXPECT_EQ(down.label, u"A");
    EXPECT_EQ(down.host, "192.0.2.1");
    EXPECT_FALSE(down.tcp);
    EXPECT_EQ(down.rtt_ms, -1);
    EXPECT_DOUBLE_EQ(down.loss_ratio, 0.25);
    EXPECT_EQ(down.down_ms, 3000);

    const NoticeItem& up = notice.items[1];
    EXPECT_EQ(up.kind, NoticeKind::kUp);
    EXPECT_EQ(up.host, "example.org:443");
    EXPECT_TRUE(up.tcp);
    EXPECT_EQ(up.rtt_ms, 42);
    EXPECT_EQ(up.down_ms, 335000);

    const NoticeItem& lossy = notice.items[2];
    EXPECT_EQ(lossy.kind, NoticeKind::kLossy);
    EXPECT_EQ(lossy.down_ms, -1);
    EXPECT_NEAR(lossy.loss_ratio, 0.05, 1e-6);
}

TEST(RoundNotice, RouteFindingsAndTheProgramsOwnNews) {
    const Notice route =
        BuildRouteFindingNotice({{u"A", u"第 3 跳之后 (192.0.2.1)", "a.example"}, {u"B", u"无应答", "b.example:80"}}, 7, 0);
    ASSERT_EQ(route.items.size(), 2u);
    EXPECT_EQ(route.items[0].kind, NoticeKind::kRoute);
    EXPECT_EQ(route.items[0].route, u"第 3 跳之后 (192.0.2.1)");
    EXPECT_EQ(route.items[0].host, "a.example");
    EXPECT_TRUE(route.items[1].tcp);
    const Notice logs = BuildDetailNotice(NoticeKind::kLogs, u"line", 9, -300);
    ASSERT_EQ(logs.items.size(), 1u);
    EXPECT_EQ(logs.items[0].kind, NoticeKind::kLogs);
    EXPECT_EQ(logs.items[0].detail, u"line");
    EXPECT_EQ(logs.utc_offset_minutes, -300);
}

}  // namespace
}  // namespace morvane
