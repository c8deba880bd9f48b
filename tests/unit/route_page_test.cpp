// The route page's text: whatever a reverse lookup or config.ini brings is
// escaped, and a route with no answer at all is one row, not thirty.
#include <gtest/gtest.h>

#include <string>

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
    const std::string page = BuildRoutePage({BuildRouteTable(trace)}, "2024-05-01 10:15:00");
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_EQ(page.find("a\"b"), std::string::npos);
    EXPECT_NE(page.find("(&lt;img src=x onerror=alert(1)&gt;)"), std::string::npos);
    EXPECT_NE(page.find("<h2>&lt;i&gt;DNS&lt;/i&gt;<span class=\"host\">a&quot;b&lt;c&gt;</span>"), std::string::npos);
}

TEST(RoutePage, SilentHopsAtTheEndAreOneRow) {
    const RouteTable table = BuildRouteTable(
        test::MakeTrace("DNS", "198.18.9.2", std::vector<test::HopPlan>(30, test::HopPlan{"...", {}, 0, ""})));
    const std::string page = BuildRoutePage({table}, "2024-05-01 10:15:00");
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
    std::string page = BuildRoutePage({clean}, "2024-05-01 10:15:00");
    EXPECT_EQ(Count(page, "<tr class=\"hop limited\""), 1u);
    EXPECT_NE(page.find("<tr class=\"hop limited\" data-ttl=\"1\""), std::string::npos);
    EXPECT_NE(page.find("<span class=\"lost limited\">50 %</span>"), std::string::npos);
    EXPECT_EQ(Count(page, "<span class=\"note\">replies limited by this router, not loss</span>"), 1u);
    EXPECT_EQ(page.find("loss-start\""), std::string::npos);

    const RouteTable lossy = BuildRouteTable(test::MakeTrace(
        "DNS", "198.18.9.2", {{"x.x.x.x.x.", {"198.18.1.1"}, 5, ""}, {"xxxxxxxxxx", {"198.18.2.1"}, 7, ""},
                               {"ee.ee.ee.e", {"198.18.9.2"}, 9, ""}}));
    page = BuildRoutePage({lossy}, "2024-05-01 10:15:00");
    EXPECT_NE(page.find("<tr class=\"hop loss-start\" data-ttl=\"3\""), std::string::npos);
    EXPECT_EQ(Count(page, "<tr class=\"hop limited\""), 1u);
}

}  // namespace
}  // namespace morvane
