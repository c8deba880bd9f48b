// Writes a route check page from traces made by hand, one per fault the route
// check must tell apart, and the probes themselves as text, so the browser
// test can recompute every hop's numbers on its own.
//   route_fixture FOLDER   -> FOLDER/route-2024-05-01-101500.html and
//                             FOLDER/probes.tsv (label, ttl, round, answer, from, rtt)
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "route/route_page.h"
#include "route/route_table.h"
#include "route_trace_maker.h"

namespace {

using morvane::test::HopPlan;

HopPlan Router(int n, std::string answers = "xxxxxxxxxx") {
    return {std::move(answers), {"198.18." + std::to_string(n) + ".1"}, 4 * n, ""};
}
HopPlan Host(std::string answers = "eeeeeeeeee") { return {std::move(answers), {"198.18.9.2"}, 40, ""}; }
HopPlan Silent() { return {"..........", {}, 0, ""}; }

const char* AnswerName(morvane::HopAnswer answer) {
    switch (answer) {
        case morvane::HopAnswer::kLost: return "lost";
        case morvane::HopAnswer::kTimeExceeded: return "expired";
        case morvane::HopAnswer::kEchoReply: return "echo";
        case morvane::HopAnswer::kUnreachable: return "unreachable";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: route_fixture FOLDER\n");
        return 2;
    }
    using morvane::test::MakeTrace;
    std::vector<morvane::RouteTrace> traces = {
        // A clean path through a load-balanced second hop (7 of 10 rounds by 198.18.2.1).
        MakeTrace("Clean", "198.18.9.2",
                  {Router(1), {"xxxxxxxxxx", {"198.18.2.1", "198.18.12.1"}, 8, "0010010100"}, Host()}),
        // Router 3 answers its own probes and drops all it forwards.
        MakeTrace("Black hole", "198.18.9.2", {Router(1), Router(2), Router(3), Silent(), Silent(), Silent()}),
        // Router 2 forwards but never answers its own probes.
        MakeTrace("Silent router", "198.18.9.2", {Router(1), Silent(), Router(3), Host()}),
        // The link behind router 2 drops 30 %; the label tests escaping.
        MakeTrace("Lossy <b>link</b> & co", "198.18.9.2",
                  {Router(1), Router(2), Router(3, "x..xxx.xxx"), Host("e.e.ee.eee")}),
        // A host reached by TCP that ignores echo, behind a clean route.
        MakeTrace("Game", "198.18.9.2", {Router(1), Router(2), Silent(), Silent()}),
    };
    traces[1].names["198.18.3.1"] = "edge.example";
    traces[4].tcp_target = true;
    traces[4].host = "198.18.9.2:443";

    std::vector<morvane::RouteTable> tables;
    std::ofstream probes(std::string(argv[1]) + "/probes.tsv", std::ios::binary);
    for (const morvane::RouteTrace& trace : traces) {
        tables.push_back(morvane::BuildRouteTable(trace));
        for (const morvane::HopProbe& p : trace.probes) {
            probes << trace.label << '\t' << p.ttl << '\t' << p.round << '\t' << AnswerName(p.answer) << '\t'
                   << (p.from.empty() ? "-" : p.from) << '\t' << p.rtt_ms << '\n';
        }
    }
    std::ofstream page(std::string(argv[1]) + "/route-2024-05-01-101500.html", std::ios::binary);
    page << morvane::BuildRoutePage(tables, "2024-05-01 10:15:00", morvane::Language::kZh);
    return page && probes ? 0 : 1;
}
