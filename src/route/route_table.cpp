// From a route check's probes to its hop table. The table ends at the first
// hop where the destination answered (later time-to-live values reach it too),
// else where a router reported it unreachable, else at the last hop probed.
#include "route/route_table.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/utf.h"

namespace morvane {

namespace {

bool Answered(const HopProbe& probe) { return probe.answer != HopAnswer::kLost; }

int32_t FirstTtlWith(const std::vector<HopProbe>& probes, HopAnswer answer) {
    int32_t first = 0;
    for (const HopProbe& p : probes) {
        if (p.answer == answer && (first == 0 || p.ttl < first)) first = p.ttl;
    }
    return first;
}

// `probes` are this hop's, in round order.
RouteHop MakeHop(int32_t ttl, const std::vector<const HopProbe*>& probes, const RouteTrace& trace) {
    RouteHop hop;
    hop.ttl = ttl;
    std::map<std::string, int32_t> answers_by_address;
    int32_t answered = 0;
    int32_t timed = 0;
    int64_t sum = 0;
    double deviation_sum = 0.0;
    int32_t pairs = 0;
    int32_t previous = -1;  // -1: a loss broke the chain of answers
    for (const HopProbe* p : probes) {
        ++hop.sent;
        if (!Answered(*p)) {
            ++hop.lost;
            previous = -1;
            continue;
        }
        ++answered;
        ++answers_by_address[p->from];
        if (p->answer == HopAnswer::kUnreachable) hop.unreachable = true;
        if (p->rtt_ms < 0) continue;
        const int32_t v = p->rtt_ms;
        hop.last_ms = v;
        hop.min_ms = timed == 0 ? v : std::min(hop.min_ms, v);
        hop.max_ms = timed == 0 ? v : std::max(hop.max_ms, v);
        sum += v;
        ++timed;
        if (previous >= 0) {
            deviation_sum += std::abs(v - previous);
            ++pairs;
        }
        previous = v;
    }
    if (hop.sent > 0) hop.lost_percent = 100.0 * hop.lost / hop.sent;
    if (timed > 0) hop.avg_ms = static_cast<double>(sum) / timed;
    if (pairs > 0) hop.jitter_ms = deviation_sum / pairs;
    std::vector<int32_t> counts;
    for (const auto& [address, count] : answers_by_address) {
        const auto name = trace.names.find(address);
        hop.addresses.push_back({address, name == trace.names.end() ? std::string() : name->second, count, 0});
        counts.push_back(count);
    }
    const std::vector<int32_t> shares = SharesOfHundred(counts);
    for (size_t i = 0; i < shares.size(); ++i) hop.addresses[i].share_percent = shares[i];
    // Most answers first; the map already ordered equal shares by address.
    std::stable_sort(hop.addresses.begin(), hop.addresses.end(),
                     [](const HopAddress& a, const HopAddress& b) { return a.answers > b.answers; });
    return hop;
}

// Where the loss that reaches the end of the table starts; hops that never
// answer their own probes neither start nor break that run.
int32_t FindLossStart(const std::vector<RouteHop>& hops) {
    if (hops.empty() || hops.back().lost == 0) return 0;
    int32_t start = hops.back().ttl;
    for (size_t i = hops.size() - 1; i-- > 0;) {
        if (hops[i].no_reply) continue;
        if (hops[i].lost == 0) break;
        start = hops[i].ttl;
    }
    return start;
}

const RouteHop* HopAt(const RouteTable& table, int32_t ttl) {
    if (ttl < 1 || static_cast<size_t>(ttl) > table.hops.size()) return nullptr;
    return &table.hops[static_cast<size_t>(ttl - 1)];
}

std::string HopAndAddress(const RouteTable& table, int32_t ttl) {
    std::string text = "hop " + std::to_string(ttl);
    const RouteHop* hop = HopAt(table, ttl);
    if (hop != nullptr && !hop->addresses.empty()) text += ", " + MainAddress(*hop);
    return text;
}

// " (10.1.1.1)" for a hop that answered, else nothing. Addresses are dotted ASCII.
std::u16string AddressInBrackets(const RouteTable& table, int32_t ttl) {
    const RouteHop* hop = HopAt(table, ttl);
    if (hop == nullptr || hop->addresses.empty()) return {};
    return u" (" + WidenAscii(MainAddress(*hop)) + u")";
}

std::u16string Number(int32_t n) { return WidenAscii(std::to_string(n)); }

}  // namespace

std::vector<int32_t> SharesOfHundred(const std::vector<int32_t>& counts) {
    std::vector<int32_t> shares(counts.size(), 0);
    int64_t total = 0;
    for (const int32_t c : counts) total += std::max(c, 0);
    if (total == 0) return shares;
    std::vector<size_t> order(counts.size());
    int64_t given = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        shares[i] = static_cast<int32_t>(100 * std::max<int64_t>(counts[i], 0) / total);
        given += shares[i];
        order[i] = i;
    }
    // The points left over go to the largest remainders; equal ones in order.
    const auto remainder = [&](size_t i) { return 100 * std::max<int64_t>(counts[i], 0) % total; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return remainder(a) > remainder(b); });
    for (size_t k = 0; given < 100 && k < order.size(); ++k, ++given) ++shares[order[k]];
    return shares;
}

std::string MainAddress(const RouteHop& hop) { return hop.addresses.empty() ? std::string() : hop.addresses.front().address; }

RouteTable BuildRouteTable(const RouteTrace& trace) {
    RouteTable table;
    table.label = trace.label;
    table.host = trace.host;
    table.address = trace.address;
    table.tcp_target = trace.tcp_target;
    table.rounds = trace.rounds;

    int32_t probed = trace.hops;
    for (const HopProbe& p : trace.probes) probed = std::max(probed, p.ttl);
    const int32_t destination = FirstTtlWith(trace.probes, HopAnswer::kEchoReply);
    const int32_t unreachable = FirstTtlWith(trace.probes, HopAnswer::kUnreachable);
    int32_t end = destination > 0 ? destination : unreachable > 0 ? unreachable : probed;
    end = std::clamp(end, 0, kMaxRouteHops);
    table.reached = destination > 0 && destination <= kMaxRouteHops;

    std::vector<std::vector<const HopProbe*>> by_ttl(static_cast<size_t>(end));
    for (const HopProbe& p : trace.probes) {
        if (p.ttl >= 1 && p.ttl <= end) by_ttl[static_cast<size_t>(p.ttl - 1)].push_back(&p);
    }
    for (int32_t ttl = 1; ttl <= end; ++ttl) {
        auto& probes = by_ttl[static_cast<size_t>(ttl - 1)];
        std::stable_sort(probes.begin(), probes.end(), [](const HopProbe* a, const HopProbe* b) { return a->round < b->round; });
        table.hops.push_back(MakeHop(ttl, probes, trace));
    }

    const auto answers = [](const RouteHop& hop) { return hop.sent > hop.lost; };
    for (size_t i = table.hops.size(); i > 0 && !answers(table.hops[i - 1]); --i) table.silent_from = static_cast<int32_t>(i);
    for (RouteHop& hop : table.hops) {
        hop.no_reply = !answers(hop) && (table.silent_from == 0 || hop.ttl < table.silent_from);
        if (hop.unreachable && table.unreachable_hop == 0) table.unreachable_hop = hop.ttl;
    }

    if (trace.address.empty()) {
        table.verdict = RouteVerdict::kNoAddress;
        return table;
    }
    if (std::none_of(table.hops.begin(), table.hops.end(), answers)) {
        table.verdict = RouteVerdict::kNoAnswer;
        return table;
    }
    const int32_t loss_start = FindLossStart(table.hops);
    for (RouteHop& hop : table.hops) {
        if (loss_start > 0 && hop.ttl < loss_start && answers(hop)) table.last_answering = hop.ttl;
        // Loss that stops at a later hop is the router's own answers held back.
        hop.limited = hop.lost > 0 && answers(hop) && (loss_start == 0 || hop.ttl < loss_start);
    }
    if (!table.reached && table.unreachable_hop > 0) {
        table.verdict = RouteVerdict::kUnreachable;
    } else if (loss_start > 0 && trace.tcp_target && !trace.target_down && loss_start == table.silent_from) {
        // Silence only from where the host itself would answer: for a host that
        // answers our TCP connects, that is a host that ignores echo. For one
        // that is down, the silence is where the answers end, as for any target.
        table.verdict = RouteVerdict::kHostSilent;
    } else if (loss_start > 0) {
        table.verdict = RouteVerdict::kLoss;
        table.loss_start = loss_start;
    } else {
        table.verdict = table.reached ? RouteVerdict::kClean : RouteVerdict::kNotReached;
    }
    return table;
}

std::string LossStartLine(const RouteTable& table) {
    switch (table.verdict) {
        case RouteVerdict::kClean:
            return "no loss on the way to " + table.address + " (" + std::to_string(table.hops.size()) + " hops)";
        case RouteVerdict::kLoss: {
            std::string line = "loss starts at " + HopAndAddress(table, table.loss_start);
            if (table.last_answering > 0) line += ", after " + HopAndAddress(table, table.last_answering);
            return line;
        }
        case RouteVerdict::kHostSilent: return "the host does not answer echo; the route to it is clean";
        case RouteVerdict::kNoAnswer: return "no hop answered";
        case RouteVerdict::kUnreachable: return HopAndAddress(table, table.unreachable_hop) + " reports the destination unreachable";
        case RouteVerdict::kNotReached:
            return "no loss, but the destination was not reached within " + std::to_string(table.hops.size()) + " hops";
        case RouteVerdict::kNoAddress: return "the name did not resolve";
    }
    return {};
}

std::u16string DownTraceNotice(const RouteTable& table, std::u16string label) {
    return std::move(label) + u" 断开, " + DownTraceDetail(table);
}

std::u16string DownTraceDetail(const RouteTable& table) {
    std::u16string detail;
    switch (table.verdict) {
        case RouteVerdict::kClean: detail = u"路由无丢包"; break;
        case RouteVerdict::kLoss:
            detail = table.last_answering > 0
                         ? u"第 " + Number(table.last_answering) + u" 跳之后" + AddressInBrackets(table, table.last_answering)
                         : u"第 " + Number(table.loss_start) + u" 跳起丢包" + AddressInBrackets(table, table.loss_start);
            break;
        case RouteVerdict::kHostSilent: detail = u"主机不回应 ping, 路由正常"; break;
        case RouteVerdict::kNoAnswer: detail = u"路由上无任何应答"; break;
        case RouteVerdict::kUnreachable:
            detail = u"第 " + Number(table.unreachable_hop) + u" 跳" + AddressInBrackets(table, table.unreachable_hop) +
                     u" 报告目标不可达";
            break;
        case RouteVerdict::kNotReached: detail = Number(static_cast<int32_t>(table.hops.size())) + u" 跳内未到达目标"; break;
        case RouteVerdict::kNoAddress: detail = u"名称未能解析"; break;
    }
    return detail;
}

}  // namespace morvane
