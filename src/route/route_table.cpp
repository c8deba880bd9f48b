// From a route check's probes to its hop table. Each round ends at the first
// hop where the destination answered (later time-to-live values reach it too),
// else where a router reported it unreachable; the table ends where the last
// round did, or at the last hop it probed, so a path that changed is shown as
// it is now.
#include "route/route_table.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/utf.h"

namespace morvane {

namespace {

bool Answered(const HopProbe& probe) { return probe.answer != HopAnswer::kLost; }

int32_t FirstTtlWith(const std::vector<HopProbe>& probes, HopAnswer answer, int32_t round) {
    int32_t first = 0;
    for (const HopProbe& p : probes) {
        if (p.round == round && p.answer == answer && (first == 0 || p.ttl < first)) first = p.ttl;
    }
    return first;
}

// `probes` are this hop's, in round order.
RouteHop MakeHop(int32_t ttl, const std::vector<const HopProbe*>& probes, const RouteTrace& trace) {
    // One pass collects the losses, times and addresses. The round order of `probes` matters:
    // `last_ms` is the time of the latest timed answer, and jitter compares answers that follow
    // each other.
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
        // A single unreachable answer marks the hop, whatever its other probes returned.
        if (p->answer == HopAnswer::kUnreachable) hop.unreachable = true;
        // An answer without a time still counts for its address and is not a loss, but it stays
        // out of the time figures and leaves `previous` alone.
        if (p->rtt_ms < 0) continue;
        const int32_t v = p->rtt_ms;
        hop.last_ms = v;
        // `timed == 0` makes the first time both minimum and maximum, so the fields' initial
        // values never enter the comparison.
        hop.min_ms = timed == 0 ? v : std::min(hop.min_ms, v);
        hop.max_ms = timed == 0 ? v : std::max(hop.max_ms, v);
        sum += v;
        ++timed;
        if (previous >= 0) {
            // Jitter is the mean step between neighbouring times, never across a loss: 10, 14,
            // lost, 20, 26 gives steps 4 and 6, so 5 ms; the step from 14 to 20 is not counted.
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
        // An address without an entry in `trace.names` gets an empty name. The share stays 0 until
        // all counts are known.
        hop.addresses.push_back({address, name == trace.names.end() ? std::string() : name->second, count, 0});
        counts.push_back(count);
    }
    const std::vector<int32_t> shares = SharesOfHundred(counts);
    // Must run before the sort below: `shares` follows the map's order, and only until then do its
    // indexes match those of `hop.addresses`.
    for (size_t i = 0; i < shares.size(); ++i) hop.addresses[i].share_percent = shares[i];
    // Most answers first; the map already ordered equal shares by address.
    std::stable_sort(hop.addresses.begin(), hop.addresses.end(),
                     [](const HopAddress& a, const HopAddress& b) { return a.answers > b.answers; });
    return hop;
}

// Where the loss that reaches the end of the table starts; hops that never
// answer their own probes neither start nor break that run.
int32_t FindLossStart(const std::vector<RouteHop>& hops) {
    // Loss that does not reach the last row is no loss of the route, so a last hop that lost
    // nothing ends the search. `no_reply` must already be set on every hop.
    if (hops.empty() || hops.back().lost == 0) return 0;
    int32_t start = hops.back().ttl;
    // Walks back from the row before the last. With losses 0, 2, 0, 3, no reply, 1 on hops 1 to 6,
    // the start moves from 6 past hop 5 to 4, and hop 3 stops it: the result is 4, and hop 2's
    // loss is left out.
    for (size_t i = hops.size() - 1; i-- > 0;) {
        if (hops[i].no_reply) continue;
        if (hops[i].lost == 0) break;
        start = hops[i].ttl;
    }
    return start;
}

const RouteHop* HopAt(const RouteTable& table, int32_t ttl) {
    // Relies on `table.hops` holding one row per hop from 1 without gaps. Hop 0, used for "none",
    // gives null.
    if (ttl < 1 || static_cast<size_t>(ttl) > table.hops.size()) return nullptr;
    return &table.hops[static_cast<size_t>(ttl - 1)];
}

// ", 10.1.1.1" (" (10.1.1.1)" in Chinese) for a hop that answered, else nothing.
std::string LineAddress(const RouteTable& table, int32_t ttl, Language language) {
    const RouteHop* hop = HopAt(table, ttl);
    if (hop == nullptr || hop->addresses.empty()) return {};
    return FormatTextUtf8(language, TextId::kRouteLineAddress, {MainAddress(*hop)});
}

// " (10.1.1.1)" for a hop that answered, else nothing. Addresses are ASCII text (IPv4 or IPv6).
std::u16string AddressInBrackets(const RouteTable& table, int32_t ttl) {
    const RouteHop* hop = HopAt(table, ttl);
    if (hop == nullptr || hop->addresses.empty()) return {};
    return u" (" + WidenAscii(MainAddress(*hop)) + u")";
}

std::u16string Number(int32_t n) { return WidenAscii(std::to_string(n)); }

}  // namespace

// Whole percentages that add up to 100, or all 0 when there is nothing to share. Negative counts
// are taken as 0. Counts 2 and 1 first give 66 and 33; the remainders are 2 and 1, so the missing
// point goes to the first: 67 and 33.
std::vector<int32_t> SharesOfHundred(const std::vector<int32_t>& counts) {
    std::vector<int32_t> shares(counts.size(), 0);
    int64_t total = 0;
    for (const int32_t c : counts) total += std::max(c, 0);
    if (total == 0) return shares;
    std::vector<size_t> order(counts.size());
    int64_t given = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        // The 64-bit maximum makes the whole product 64-bit, so a large count times 100 does not
        // overflow.
        shares[i] = static_cast<int32_t>(100 * std::max<int64_t>(counts[i], 0) / total);
        given += shares[i];
        order[i] = i;
    }
    // The points left over go to the largest remainders; equal ones in order.
    const auto remainder = [&](size_t i) { return 100 * std::max<int64_t>(counts[i], 0) % total; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return remainder(a) > remainder(b); });
    // Rounding down loses less than one point per count with a remainder, so one pass is enough
    // and a count of 0 never gains a point.
    for (size_t k = 0; given < 100 && k < order.size(); ++k, ++given) ++shares[order[k]];
    return shares;
}

std::map<int32_t, int32_t> RoundEnds(const std::vector<HopProbe>& probes) {
    std::map<int32_t, int32_t> echo;
    std::map<int32_t, int32_t> unreachable;
    for (const HopProbe& p : probes) {
        std::map<int32_t, int32_t>* firsts = p.answer == HopAnswer::kEchoReply     ? &echo
                                             : p.answer == HopAnswer::kUnreachable ? &unreachable
                                                                                   : nullptr;
        if (firsts == nullptr) continue;
        const auto [found, fresh] = firsts->try_emplace(p.round, p.ttl);
        if (!fresh) found->second = std::min(found->second, p.ttl);
    }
    // A round that lost its probe at a depth where the destination answered in
    // another round lost the destination's answer, most likely: its deeper
    // answers came from the destination too, not from a longer path.
    std::set<int32_t> destination_depths;
    for (const auto& [round, ttl] : echo) destination_depths.insert(ttl);
    for (const HopProbe& p : probes) {
        if (p.answer != HopAnswer::kLost || !destination_depths.contains(p.ttl)) continue;
        const auto [found, fresh] = echo.try_emplace(p.round, p.ttl);
        if (!fresh) found->second = std::min(found->second, p.ttl);
    }
    echo.merge(unreachable);  // keeps the destination's end where a round has both
    return echo;
}

// The front entry is the one with the most answers because MakeHop sorts them so; on a tie it is
// the first in the map's text order.
std::string MainAddress(const RouteHop& hop) { return hop.addresses.empty() ? std::string() : hop.addresses.front().address; }

RouteTable BuildRouteTable(const RouteTrace& trace) {
    RouteTable table;
    table.label = trace.label;
    table.host = trace.host;
    table.address = trace.address;
    table.tcp_target = trace.tcp_target;
    table.rounds = trace.rounds;

    // Only the last round says where the path ends now: a round whose
    // destination did not answer is not reached, whatever earlier rounds found.
    int32_t last_round = -1;
    for (const HopProbe& p : trace.probes) last_round = std::max(last_round, p.round);
    const std::map<int32_t, int32_t> round_ends = RoundEnds(trace.probes);
    int32_t end = trace.hops;
    if (last_round >= 0) {
        const auto last_end = round_ends.find(last_round);
        end = 0;
        if (last_end != round_ends.end()) {
            end = last_end->second;
        } else {
            for (const HopProbe& p : trace.probes) {
                if (p.round == last_round) end = std::max(end, p.ttl);
            }
        }
        table.reached = end <= kMaxRouteHops && FirstTtlWith(trace.probes, HopAnswer::kEchoReply, last_round) == end;
    }
    end = std::clamp(end, 0, kMaxRouteHops);

    std::vector<std::vector<const HopProbe*>> by_ttl(static_cast<size_t>(end));
    for (const HopProbe& p : trace.probes) {
        const auto round_end = round_ends.find(p.round);
        if (round_end != round_ends.end() && p.ttl > round_end->second) continue;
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

std::string LossStartLine(const RouteTable& table, Language language) {
    const auto hop_line = [&](TextId id, int32_t ttl) {
        return FormatTextUtf8(language, id, {std::to_string(ttl), LineAddress(table, ttl, language)});
    };
    switch (table.verdict) {
        case RouteVerdict::kClean:
            // The table ends at the destination, so its size is the destination's hop number.
            return FormatTextUtf8(language, TextId::kRouteLineClean, {table.address, std::to_string(table.hops.size())});
        case RouteVerdict::kLoss: {
            std::string line = hop_line(TextId::kRouteLineLoss, table.loss_start);
            // Left out when no hop before the loss answered, for example when loss starts at hop
            // 1.
            if (table.last_answering > 0) line += hop_line(TextId::kRouteLineLossAfter, table.last_answering);
            return line;
        }
        case RouteVerdict::kHostSilent: return TextUtf8(language, TextId::kRouteLineHostSilent);
        case RouteVerdict::kNoAnswer: return TextUtf8(language, TextId::kRouteLineNoAnswer);
        case RouteVerdict::kUnreachable: return hop_line(TextId::kRouteLineUnreachable, table.unreachable_hop);
        case RouteVerdict::kNotReached:
            return FormatTextUtf8(language, TextId::kRouteLineNotReached, {std::to_string(table.hops.size())});
        case RouteVerdict::kNoAddress: return TextUtf8(language, TextId::kRouteLineNoAddress);
    }
    return {};
}

std::u16string DownTraceNotice(const RouteTable& table, const std::u16string& label, Language language) {
    return FormatText(language, TextId::kRouteNoticeLine, {label, DownTraceDetail(table, language)});
}

std::u16string DownTraceDetail(const RouteTable& table, Language language) {
    const auto hop_detail = [&](TextId id, int32_t ttl) {
        return FormatText(language, id, {Number(ttl), AddressInBrackets(table, ttl)});
    };
    switch (table.verdict) {
        case RouteVerdict::kClean: return std::u16string(Text(language, TextId::kTraceClean));
        case RouteVerdict::kLoss:
            // Names the last hop that still answered, and falls back to where the loss starts when
            // there is none.
            return table.last_answering > 0 ? hop_detail(TextId::kTraceAfterHop, table.last_answering)
                                            : hop_detail(TextId::kTraceLossFromHop, table.loss_start);
        case RouteVerdict::kHostSilent: return std::u16string(Text(language, TextId::kTraceHostSilent));
        case RouteVerdict::kNoAnswer: return std::u16string(Text(language, TextId::kTraceNoAnswer));
        case RouteVerdict::kUnreachable: return hop_detail(TextId::kTraceUnreachable, table.unreachable_hop);
        case RouteVerdict::kNotReached:
            return FormatText(language, TextId::kTraceNotReached, {Number(static_cast<int32_t>(table.hops.size()))});
        case RouteVerdict::kNoAddress: return std::u16string(Text(language, TextId::kTraceNoAddress));
    }
    return {};
}

}  // namespace morvane
