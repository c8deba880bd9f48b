// The route page's text: whatever a reverse lookup or config.ini brings is
// escaped, and a route with no answer at all is one row, not thirty.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "route/route_page.h"
#include "route_trace_maker.h"

namespace morvane {
namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(RoutePage, EscapesNamesLabelsAndHosts) {
    // A reverse name is whatever the owner of the address range chose to publish.
    RouteTrace trace = test::MakeTrace("<i>DNS</i>", "198.18.9.2", {{"xxx", {"198.18.1.1"}, 5, ""}, {"eee", {"198.18.9.2"}, 9, ""}});
    trace.host = "a\"b<c>";
    trace.names["198.18.1.1"] = "<img src=x onerror=alert(1)>";
    const std::string page = BuildRoutePage({BuildRouteTable(trace)}, "2024-05-01 10:15:00", Language::kEn);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_EQ(page.find("a\"b"), std::string::npos);
    EXPECT_NE(page.find("(&lt;img src=x onerror=alert(1)&gt;)"), std::string::npos);
    EXPECT_NE(page.find("<h2>&lt;i&gt;DNS&lt;/i&gt;<span class=\"host\">a&quot;b&lt;c&gt;</span>"), std::string::npos);
}

TEST(RoutePage, SilentHopsAtTheEndAreOneRow) {
    const RouteTable table = BuildRouteTable(
        test::MakeTrace("DNS", "198.18.9.2", std::vector<test::HopPlan>(30, test::HopPlan{"...", {}, 0, ""})));
    const std::string page = BuildRoutePage({table}, "2024-05-01 10:15:00", Language::kEn);
    EXPECT_EQ(Count(page, "<tr class=\"hop"), 1u);
    EXPECT_NE(page.find("data-ttl=\"1\" data-ttl-last=\"30\" data-sent=\"90\" data-lost=\"90\""), std::string::npos);
    EXPECT_EQ(page.find("loss-start\""), std::string::npos);  // nothing answered: no hop to blame
}

// A first router that holds back some answers on a clean path: its loss in
// grey with what it means, nothing highlighted; real loss later on still is.
TEST(RoutePage, ARouterThatLimitsItsRepliesIsNotBlamed) {
    const RouteTable clean = BuildRouteTable(test::MakeTrace(
        "DNS", "198.18.9.2", {{"x.x.x.x.x.", {"198.18.1.1"}, 5, ""}, {"xxxxxxxxxx", {"198.18.2.1"}, 7, ""},
                               {"eeeeeeeeee", {"198.18.9.2"}, 9, ""}}));
    std::string page = BuildRoutePage({clean}, "2024-05-01 10:15:00", Language::kEn);
    EXPECT_EQ(Count(page, "<tr class=\"hop limited\""), 1u);
    EXPECT_NE(page.find("<tr class=\"hop limited\" data-ttl=\"1\""), std::string::npos);
    EXPECT_NE(page.find("<span class=\"lost limited\">50 %</span>"), std::string::npos);
    EXPECT_EQ(Count(page, "<span class=\"note\">replies limited by this router, not loss</span>"), 1u);
    EXPECT_EQ(page.find("loss-start\""), std::string::npos);

    const RouteTable lossy = BuildRouteTable(test::MakeTrace(
        "DNS", "198.18.9.2", {{"x.x.x.x.x.", {"198.18.1.1"}, 5, ""}, {"xxxxxxxxxx", {"198.18.2.1"}, 7, ""},
                               {"ee.ee.ee.e", {"198.18.9.2"}, 9, ""}}));
    page = BuildRoutePage({lossy}, "2024-05-01 10:15:00", Language::kEn);
    EXPECT_NE(page.find("<tr class=\"hop loss-start\" data-ttl=\"3\""), std::string::npos);
    EXPECT_EQ(Count(page, "<tr class=\"hop limited\""), 1u);
}

// The page in each language: its own words in their places, none of the
// other language's; the verdict's line comes from the hop table's wording.
TEST(RoutePage, SpeaksTheLanguageInForce) {
    const RouteTable table = BuildRouteTable(test::MakeTrace(
        "DNS", "198.18.9.2",
        {{"x.x.x.x.x.", {"198.18.1.1"}, 5, ""}, {"..........", {}, 0, ""}, {"xxxxxxxxxx", {"198.18.3.1"}, 7, ""},
         {"..........", {}, 0, ""}}));
    struct Words {
        Language language;
        std::vector<std::string> parts;
    } const words[] = {
        {Language::kZh,
         {"<html lang=\"zh-CN\">", "<title>Morvane 路由诊断 2024-05-01 10:15:00</title>", "<h1>路由诊断</h1>",
          "生成于 <span id=\"generated\">2024-05-01 10:15:00</span> &middot; 每跳 10 轮", "时间单位为 ms。",
          "\">&nbsp;高亮&nbsp;</span> 丢包开始", "\">&nbsp;无应答&nbsp;</span> 转发流量", "<span class=\"limited\">灰色的丢包</span>：",
          "<th>跳</th><th>地址</th><th>发送</th><th>丢包</th><th>最新</th><th>最小</th><th>平均</th><th>最大</th><th>抖动</th>",
          "无应答（转发流量，但不回应发给自己的探测）", "<span class=\"note\">路由器限制了自己的应答，不是丢包</span>",
          "<td>4</td><td>无应答</td>", "<p class=\"line\">从第 4 跳起丢包，最后应答的是第 3 跳 (198.18.3.1)</p>"}},
        {Language::kEn,
         {"<html lang=\"en\">", "<title>Morvane route check 2024-05-01 10:15:00</title>", "<h1>Route check</h1>",
          "Generated <span id=\"generated\">2024-05-01 10:15:00</span> &middot; 10 rounds per hop", "Times in ms.",
          "\">&nbsp;Highlighted&nbsp;</span> the hop", "\">&nbsp;no reply&nbsp;</span> a router",
          "<span class=\"limited\">lost in grey</span>:",
          "<th>hop</th><th>address</th><th>sent</th><th>lost</th><th>last</th><th>min</th><th>avg</th><th>max</th><th>jitter</th>",
          "no reply (forwards, but does not answer its own probes)",
          "<span class=\"note\">replies limited by this router, not loss</span>", "<td>4</td><td>no answer</td>",
          "<p class=\"line\">loss starts at hop 4, after hop 3, 198.18.3.1</p>"}},
    };
    for (size_t i = 0; i < std::size(words); ++i) {
        SCOPED_TRACE(static_cast<int>(words[i].language));
        const std::string page = BuildRoutePage({table}, "2024-05-01 10:15:00", words[i].language);
        for (const std::string& part : words[i].parts) EXPECT_NE(page.find(part), std::string::npos) << part;
        for (const std::string& part : words[1 - i].parts) EXPECT_EQ(page.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace morvane
