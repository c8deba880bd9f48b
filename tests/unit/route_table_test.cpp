// The hop table of a route check: per-hop statistics and addresses, and where
// loss starts on paths with the faults a route check has to tell apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "route/route_table.h"
#include "route_trace_maker.h"

namespace morvane {
namespace {

using test::HopPlan;
using test::MakeTrace;

const std::string kAll = "xxxxxxxxxx";   // a router answering every round
const std::string kEcho = "eeeeeeeeee";  // the destination answering every round
const std::string kNone = "..........";

HopPlan Router(int n, std::string answers = kAll) {
    return {std::move(answers), {"198.18." + std::to_string(n) + ".1"}, 10 * n, ""};
}
HopPlan Destination(std::string answers = kEcho) { return {std::move(answers), {"198.18.9.2"}, 50, ""}; }
HopPlan Silent() { return {kNone, {}, 0, ""}; }

TEST(RouteTable, CleanThreeHopPath) {
    const RouteTable table = BuildRouteTable(MakeTrace("DNS", "198.18.9.2", {Router(1), Router(2), Destination()}));
    ASSERT_EQ(table.hops.size(), 3u);
    EXPECT_TRUE(table.reached);
    EXPECT_EQ(table.verdict, RouteVerdict::kClean);
    EXPECT_EQ(table.loss_start, 0);
    const RouteHop& hop = table.hops[1];
    EXPECT_EQ(hop.ttl, 2);
    EXPECT_EQ(MainAddress(hop), "198.18.2.1");
    // Answers 20 23 26 20 23 26 20 23 26 20.
    EXPECT_EQ(hop.sent, 10);
    EXPECT_EQ(hop.lost, 0);
    EXPECT_EQ(hop.last_ms, 20);
    EXPECT_EQ(hop.min_ms, 20);
    EXPECT_EQ(hop.max_ms, 26);
    EXPECT_DOUBLE_EQ(hop.avg_ms, 22.7);
    EXPECT_DOUBLE_EQ(hop.jitter_ms, 4.0);  // 3 3 6 3 3 6 3 3 6
    EXPECT_EQ(LossStartLine(table, Language::kEn), "no loss on the way to 198.18.9.2 (3 hops)");
    EXPECT_EQ(DownTraceNotice(table, u"DNS", Language::kZh), u"DNS 断开, 路由无丢包");
}

TEST(RouteTable, RouterDroppingAllItForwardsEndsTheAnswers) {
    // Router 3 still answers its own expired probes; nothing gets past it.
    const RouteTable table =
        BuildRouteTable(MakeTrace("DNS", "198.18.9.2", {Router(1), Router(2), Router(3), Silent(), Silent(), Silent()}));
    ASSERT_EQ(table.hops.size(), 6u);
    EXPECT_EQ(table.verdict, RouteVerdict::kLoss);
    EXPECT_EQ(table.loss_start, 4);
    EXPECT_EQ(table.last_answering, 3);
    EXPECT_EQ(table.silent_from, 4);
    EXPECT_FALSE(table.hops[3].no_reply);
    EXPECT_EQ(table.hops[3].lost_percent, 100.0);
    EXPECT_EQ(table.hops[3].min_ms, -1);
    EXPECT_EQ(LossStartLine(table, Language::kEn), "loss starts at hop 4, after hop 3, 198.18.3.1");
    EXPECT_EQ(DownTraceNotice(table, u"DNS", Language::kZh), u"DNS 断开, 第 3 跳之后 (198.18.3.1)");
}

TEST(RouteTable, LossThatStartsAtTheFirstHop) {
    const RouteTable table = BuildRouteTable(MakeTrace("Gateway", "198.18.1.1", {{"e.e.e.eeee", {"198.18.1.1"}, 1, ""}}));
    EXPECT_EQ(table.loss_start, 1);
    EXPECT_EQ(table.last_answering, 0);
    EXPECT_EQ(LossStartLine(table, Language::kEn), "loss starts at hop 1, 198.18.1.1");
    EXPECT_EQ(DownTraceNotice(table, u"网关", Language::kZh), u"网关 断开, 第 1 跳起丢包 (198.18.1.1)");
}

// Hops that never answer their own probes while later ones do are "no reply",
// not loss; a router that only rate-limits its own answers starts nothing either.
TEST(RouteTable, SilentRoutersAreNoReplyNotLoss) {
    const RouteTable table = BuildRouteTable(
        MakeTrace("DNS", "198.18.9.2", {Router(1), Silent(), Router(3, "xx.xxxx.xx"), Destination()}));
    ASSERT_EQ(table.hops.size(), 4u);
    EXPECT_TRUE(table.hops[1].no_reply);
    EXPECT_EQ(table.hops[1].lost, 10);
    EXPECT_FALSE(table.hops[2].no_reply);
    EXPECT_EQ(table.silent_from, 0);
    EXPECT_EQ(table.verdict, RouteVerdict::kClean);
    EXPECT_EQ(table.loss_start, 0);
}

// A link behind router 2 loses 30 %: every hop from 3 on loses, a silent
// router among them included, and the loss starts at 3.
TEST(RouteTable, LossyLinkStartsTheLossAtTheHopBehindIt) {
    const std::string lossy = "x..xxx.xxx";
    const std::string lossy_echo = "e..eee.eee";
    struct Case {
        const char* name;
        std::vector<HopPlan> hops;
        int32_t loss_start, last_answering;
    } const cases[] = {
        {"lossy from hop 3", {Router(1), Router(2), Router(3, lossy), Router(4, lossy), Destination(lossy_echo)}, 3, 2},
        {"a silent router inside the run", {Router(1), Router(2), Router(3, lossy), Silent(), Destination(lossy_echo)}, 3, 2},
        {"a silent router before the run", {Router(1), Silent(), Router(3, lossy), Destination(lossy_echo)}, 3, 1},
        {"a clean hop breaks the run", {Router(1), Router(2, lossy), Router(3), Destination(lossy_echo)}, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RouteTable table = BuildRouteTable(MakeTrace("DNS", "198.18.9.2", c.hops));
        EXPECT_EQ(table.verdict, RouteVerdict::kLoss);
        EXPECT_EQ(table.loss_start, c.loss_start);
        EXPECT_EQ(table.last_answering, c.last_answering);
        const RouteHop& start = table.hops[static_cast<size_t>(c.loss_start - 1)];
        EXPECT_DOUBLE_EQ(start.lost_percent, 30.0);
        EXPECT_EQ(start.sent, 10);
    }
    const RouteTable table = BuildRouteTable(MakeTrace("DNS", "198.18.9.2", cases[0].hops));
    EXPECT_EQ(LossStartLine(table, Language::kEn), "loss starts at hop 3, 198.18.3.1, after hop 2, 198.18.2.1");
    // Answers 30 _ _ 30 33 36 _ 33 36 30: a loss breaks the chain of differences.
    const RouteHop& hop = table.hops[2];
    EXPECT_EQ(hop.last_ms, 30);
    EXPECT_EQ(hop.min_ms, 30);
    EXPECT_EQ(hop.max_ms, 36);
    EXPECT_DOUBLE_EQ(hop.jitter_ms, 3.75);  // 3 3, 3 6
    EXPECT_NEAR(hop.avg_ms, 228.0 / 7, 1e-9);
}

TEST(RouteTable, LoadBalancedHopShowsEachAddressByShare) {
    RouteTrace trace = MakeTrace(
        "DNS", "198.18.9.2",
        {Router(1), {kAll, {"198.18.2.1", "198.18.12.1", "198.18.22.1"}, 20, "0100101001"}, Destination()});
    trace.names["198.18.12.1"] = "edge-b.example";
    const RouteTable table = BuildRouteTable(trace);
    const std::vector<HopAddress>& addresses = table.hops[1].addresses;
    ASSERT_EQ(addresses.size(), 2u);  // the third never answered
    EXPECT_EQ(addresses[0].address, "198.18.2.1");
    EXPECT_EQ(addresses[0].name, "");
    EXPECT_EQ(addresses[0].share_percent, 60);
    EXPECT_EQ(addresses[1].address, "198.18.12.1");
    EXPECT_EQ(addresses[1].name, "edge-b.example");
    EXPECT_EQ(addresses[1].share_percent, 40);
    EXPECT_EQ(table.verdict, RouteVerdict::kClean);
}

// A host reached by TCP that ignores echo: every router answers and the hops
// from the host on stay silent. For an echo target the same trace is loss.
TEST(RouteTable, TcpTargetSilentToEchoIsNotLoss) {
    RouteTrace trace = MakeTrace("Game", "198.18.9.2", {Router(1), Router(2), Silent(), Silent()});
    trace.tcp_target = true;
    RouteTable table = BuildRouteTable(trace);
    EXPECT_EQ(table.verdict, RouteVerdict::kHostSilent);
    EXPECT_EQ(table.loss_start, 0);
    EXPECT_EQ(LossStartLine(table, Language::kEn), "the host does not answer echo; the route to it is clean");
    EXPECT_EQ(DownTraceNotice(table, u"Game", Language::kZh), u"Game 断开, 主机不回应 ping, 路由正常");

    trace.tcp_target = false;
    EXPECT_EQ(BuildRouteTable(trace).verdict, RouteVerdict::kLoss);
    // Loss before the silent host is loss, TCP target or not.
    trace = MakeTrace("Game", "198.18.9.2", {Router(1), Router(2, "x.xxxxxxxx"), Silent()});
    trace.tcp_target = true;
    table = BuildRouteTable(trace);
    EXPECT_EQ(table.verdict, RouteVerdict::kLoss);
    EXPECT_EQ(table.loss_start, 2);
}

// The same silence past hop 2 while the TCP target is down: the route's
// answers end there, which is what the user needs to hear.
TEST(RouteTable, DownTcpTargetWhoseRouteStopsAnsweringIsNotAQuietHost) {
    RouteTrace trace = MakeTrace("Game", "198.18.9.2", {Router(1), Router(2), Router(3), Silent(), Silent()});
    trace.tcp_target = true;
    trace.target_down = true;
    const RouteTable table = BuildRouteTable(trace);
    EXPECT_EQ(table.verdict, RouteVerdict::kLoss);
    EXPECT_EQ(table.loss_start, 4);
    EXPECT_EQ(table.last_answering, 3);
    EXPECT_EQ(DownTraceDetail(table, Language::kZh), u"第 3 跳之后 (198.18.3.1)");
    trace.target_down = false;
    EXPECT_EQ(BuildRouteTable(trace).verdict, RouteVerdict::kHostSilent);
}

// A router that holds back some of its own answers while the hops after it
// answer every probe: shown as limited, never as where loss starts.
TEST(RouteTable, LossThatStopsAtALaterHopIsTheRoutersLimit) {
    struct Case {
        const char* name;
        std::vector<HopPlan> hops;
        std::vector<bool> limited;
        int32_t loss_start;
    };
    const std::vector<Case> cases = {
        {"first hop limited, path clean", {Router(1, "x.x.x.x.x."), Router(2), Destination()}, {true, false, false}, 0},
        {"both routers limited", {Router(1, "xx.xx.xx.x"), Router(2, ".xxxx.xxxx"), Destination()}, {true, true, false}, 0},
        {"limited, then real loss from hop 3 on",
         {Router(1, "x.xxxxxxxx"), Router(2), Router(3, "xx.xx.xx.x"), Destination("ee.ee.ee.e")},
         {true, false, false, false},
         3},
        {"a silent router is no reply, not limited", {Router(1), Silent(), Destination()}, {false, false, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RouteTable table = BuildRouteTable(MakeTrace("DNS", "198.18.9.2", c.hops));
        ASSERT_EQ(table.hops.size(), c.limited.size());
        for (size_t i = 0; i < c.limited.size(); ++i) EXPECT_EQ(table.hops[i].limited, c.limited[i]) << "hop " << i + 1;
        EXPECT_EQ(table.loss_start, c.loss_start);
        EXPECT_EQ(table.verdict, c.loss_start > 0 ? RouteVerdict::kLoss : RouteVerdict::kClean);
    }
}

TEST(RouteTable, SharesAddUpToAHundred) {
    struct Case {
        std::vector<int32_t> counts;
        std::vector<int32_t> shares;
    };
    const std::vector<Case> cases = {
        {{1, 1, 1}, {34, 33, 33}},
        {{2, 1}, {67, 33}},
        {{1, 1, 1, 1, 1, 1, 1}, {15, 15, 14, 14, 14, 14, 14}},
        {{5, 3, 2}, {50, 30, 20}},
        {{1, 0}, {100, 0}},
        {{0, 0}, {0, 0}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SharesOfHundred(c.counts), c.shares);
    }
    // On a hop of three addresses that answered alike.
    const RouteTable table = BuildRouteTable(MakeTrace(
        "DNS", "198.18.9.2", {{"xxxxxx", {"198.18.1.1", "198.18.1.2", "198.18.1.3"}, 10, "012012"}, Destination("eeeeee")}));
    int32_t total = 0;
    for (const HopAddress& a : table.hops[0].addresses) total += a.share_percent;
    EXPECT_EQ(total, 100);
}

TEST(RouteTable, NothingAnswers) {
    const RouteTable table = BuildRouteTable(MakeTrace("DNS", "198.18.9.2", {Silent(), Silent(), Silent()}));
    EXPECT_EQ(table.verdict, RouteVerdict::kNoAnswer);
    EXPECT_EQ(table.loss_start, 0);
    for (const RouteHop& hop : table.hops) EXPECT_FALSE(hop.no_reply);
    EXPECT_EQ(LossStartLine(table, Language::kEn), "no hop answered");
    EXPECT_EQ(DownTraceNotice(table, u"DNS", Language::kZh), u"DNS 断开, 路由上无任何应答");
}

TEST(RouteTable, EndsAtTheDestinationWhenProbedFurther) {
    // Probes with time to live 3, 4 and 5 all reach the host two routers away.
    const RouteTable table = BuildRouteTable(
        MakeTrace("DNS", "198.18.9.2", {Router(1), Router(2), Destination(), Destination(), Destination("ee.eeeeeee")}, 8));
    ASSERT_EQ(table.hops.size(), 3u);
    EXPECT_TRUE(table.reached);
    EXPECT_EQ(table.verdict, RouteVerdict::kClean);
}

// A path that changed during the check: the table follows the last round,
// and the destination counts as reached only when it answered in it.
TEST(RouteTable, FollowsThePathOfTheLastRound) {
    const std::string d = "198.18.9.2";
    // Hop 3 was the destination in the first round and a router since.
    const HopPlan grown_hop = {"exxxxxxxxx", {d, "198.18.3.1"}, 30, "0111111111"};
    // The probes of `rounds` past `ttl`, which a round that ended sooner never sent.
    const auto without = [](RouteTrace trace, int32_t first_round, int32_t last_round, int32_t ttl) {
        std::erase_if(trace.probes, [&](const HopProbe& p) {
            return p.round >= first_round && p.round <= last_round && p.ttl > ttl;
        });
        return trace;
    };
    // The first round's probes past hop 3 reached the destination too: not hops of that round.
    const HopPlan grown_hop_4 = {"exxxxxxxxx", {d, "198.18.4.1"}, 40, "0111111111"};
    const RouteTrace grown = MakeTrace("DNS", d, {Router(1), Router(2), grown_hop, grown_hop_4, Destination()});
    const RouteTrace cut = MakeTrace("DNS", d, {Router(1), Router(2, "xxxxxuuuuu"), Destination("eeeee.....")});
    struct Case {
        const char* name;
        RouteTrace trace;
        size_t hops;
        bool reached;
        RouteVerdict verdict;
    };
    const std::vector<Case> cases = {
        {"grown, never probed past the old depth", MakeTrace("DNS", d, {Router(1), Router(2), grown_hop}), 3, false,
         RouteVerdict::kNotReached},
        {"grown, followed", grown, 5, true, RouteVerdict::kClean},
        {"unreachable after the destination answered", without(cut, 5, 9, 2), 2, false, RouteVerdict::kUnreachable},
        {"the destination's answer lost in the last round",
         MakeTrace("DNS", d, {Router(1), Router(2), Destination("eeeeeeeee.")}), 3, false, RouteVerdict::kLoss},
        // The first round had no depth to go by: the next hop's probe reached the destination as well.
        {"the destination's answer lost in the first round",
         MakeTrace("DNS", d, {Router(1), Router(2), Destination(".eeeeeeeee"), Destination("e")}), 3, true,
         RouteVerdict::kLoss},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RouteTable table = BuildRouteTable(c.trace);
        EXPECT_EQ(table.hops.size(), c.hops);
        EXPECT_EQ(table.reached, c.reached);
        EXPECT_EQ(table.verdict, c.verdict);
    }
    const RouteTable table = BuildRouteTable(grown);
    ASSERT_EQ(table.hops.size(), 5u);
    EXPECT_EQ(table.hops[2].addresses.size(), 2u);  // the destination once, then the new router
    EXPECT_EQ(MainAddress(table.hops[2]), "198.18.3.1");
    ASSERT_EQ(table.hops[3].addresses.size(), 1u);
    EXPECT_EQ(MainAddress(table.hops[3]), "198.18.4.1");
    EXPECT_EQ(table.hops[3].sent, 9);
    EXPECT_EQ(table.hops[4].sent, 9);
    // Where the first round lost the destination's answer, its probe a hop further is not a hop.
    EXPECT_EQ(RoundEnds(cases[4].trace.probes).at(0), 3);
}

TEST(RouteTable, RouterReportingTheDestinationUnreachable) {
    const RouteTable table =
        BuildRouteTable(MakeTrace("DNS", "198.18.9.2", {Router(1), Router(2, "uuuuuuuuuu"), Router(2, "uuuuuuuuuu")}));
    ASSERT_EQ(table.hops.size(), 2u);
    EXPECT_EQ(table.verdict, RouteVerdict::kUnreachable);
    EXPECT_EQ(LossStartLine(table, Language::kEn), "hop 2, 198.18.2.1 reports the destination unreachable");
    EXPECT_EQ(DownTraceNotice(table, u"DNS", Language::kZh), u"DNS 断开, 第 2 跳 (198.18.2.1) 报告目标不可达");
}

// Every verdict in both languages: the page's line and the notice's place.
TEST(RouteTable, EveryVerdictWordedInBothLanguages) {
    const std::string lossy = "x..xxx.xxx";
    RouteTrace host_silent = MakeTrace("Game", "198.18.9.2", {Router(1), Router(2), Silent(), Silent()});
    host_silent.tcp_target = true;
    RouteTrace no_address = MakeTrace("Web", "", {});
    no_address.host = "web.invalid";
    struct Case {
        const char* name;
        RouteTrace trace;
        std::string zh_line, en_line;
        std::u16string zh_detail, en_detail;
    } const cases[] = {
        {"clean", MakeTrace("DNS", "198.18.9.2", {Router(1), Router(2), Destination()}),
         "到 198.18.9.2 的路由无丢包（3 跳）", "no loss on the way to 198.18.9.2 (3 hops)", u"路由无丢包",
         u"no loss on the route"},
        {"answers end after a router",
         MakeTrace("DNS", "198.18.9.2", {Router(1), Router(2), Router(3), Silent(), Silent()}),
         "从第 4 跳起丢包，最后应答的是第 3 跳 (198.18.3.1)", "loss starts at hop 4, after hop 3, 198.18.3.1",
         u"第 3 跳之后 (198.18.3.1)", u"after hop 3 (198.18.3.1)"},
        {"lossy link", MakeTrace("DNS", "198.18.9.2", {Router(1), Router(2), Router(3, lossy), Destination("e..eee.eee")}),
         "从第 3 跳起丢包 (198.18.3.1)，最后应答的是第 2 跳 (198.18.2.1)",
         "loss starts at hop 3, 198.18.3.1, after hop 2, 198.18.2.1", u"第 2 跳之后 (198.18.2.1)",
         u"after hop 2 (198.18.2.1)"},
        {"loss from the first hop", MakeTrace("Gateway", "198.18.1.1", {{"e.e.e.eeee", {"198.18.1.1"}, 1, ""}}),
         "从第 1 跳起丢包 (198.18.1.1)", "loss starts at hop 1, 198.18.1.1", u"第 1 跳起丢包 (198.18.1.1)",
         u"loss from hop 1 (198.18.1.1)"},
        {"host silent", host_silent, "主机不回应 ping，到它的路由无丢包",
         "the host does not answer echo; the route to it is clean", u"主机不回应 ping, 路由正常",
         u"the host ignores ping, the route is fine"},
        {"no answer", MakeTrace("DNS", "198.18.9.2", {Silent(), Silent()}), "没有任何一跳应答", "no hop answered",
         u"路由上无任何应答", u"no answer on the route"},
        {"unreachable", MakeTrace("DNS", "198.18.9.2", {Router(1), Router(2, "uuuuuuuuuu")}),
         "第 2 跳 (198.18.2.1) 报告目标不可达", "hop 2, 198.18.2.1 reports the destination unreachable",
         u"第 2 跳 (198.18.2.1) 报告目标不可达", u"hop 2 (198.18.2.1) reports the target unreachable"},
        {"not reached", MakeTrace("DNS", "198.18.9.2", std::vector<HopPlan>(40, Router(1))), "无丢包，但 30 跳内未到达目标",
         "no loss, but the destination was not reached within 30 hops", u"30 跳内未到达目标",
         u"target not reached within 30 hops"},
        {"no address", no_address, "名称未能解析", "the name did not resolve", u"名称未能解析", u"the name did not resolve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RouteTable table = BuildRouteTable(c.trace);
        EXPECT_EQ(LossStartLine(table, Language::kZh), c.zh_line);
        EXPECT_EQ(LossStartLine(table, Language::kEn), c.en_line);
        EXPECT_EQ(DownTraceDetail(table, Language::kZh), c.zh_detail);
        EXPECT_EQ(DownTraceDetail(table, Language::kEn), c.en_detail);
    }
    const RouteTable clean = BuildRouteTable(cases[0].trace);
    EXPECT_EQ(DownTraceNotice(clean, u"DNS", Language::kEn), u"DNS down, no loss on the route");
}

TEST(RouteTable, NoMoreThanThirtyHops) {
    const RouteTable table = BuildRouteTable(MakeTrace("DNS", "198.18.9.2", std::vector<HopPlan>(40, Router(1))));
    EXPECT_EQ(table.hops.size(), static_cast<size_t>(kMaxRouteHops));
    EXPECT_EQ(table.verdict, RouteVerdict::kNotReached);
}

}  // namespace
}  // namespace morvane
