// A route check's hop table: per hop the addresses that answered and their
// shares, loss and round-trip times over the rounds, and a verdict on where
// loss begins, worded once for the route page and once for the tray notice.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/texts.h"
#include "probe/route_trace.h"

namespace morvane {

// One address that answered at a hop, with its share of the hop's answers.
struct HopAddress {
    std::string address;
    std::string name;           // reverse name; empty when none resolved
    int32_t answers = 0;
    int32_t share_percent = 0;  // of the hop's answers, rounded
};

struct RouteHop {
    int32_t ttl = 0;
    std::vector<HopAddress> addresses;  // most answers first
    int32_t sent = 0;
    int32_t lost = 0;
    double lost_percent = 0.0;
    int32_t last_ms = -1;  // newest answer; -1 when none
    int32_t min_ms = -1;
    int32_t max_ms = -1;
    double avg_ms = -1.0;
    double jitter_ms = 0.0;    // mean |difference| of answers in adjacent rounds
    bool no_reply = false;     // never answers its own probes, yet later hops do: not loss
    bool limited = false;      // answers some probes, and its loss does not last to the end: the
                               // router limits its own answers (it still forwards the traffic)
    bool unreachable = false;  // some answer said the destination cannot be reached
};

enum class RouteVerdict {
    kClean,        // the destination answered without loss
    kLoss,         // loss from loss_start to the end
    kHostSilent,   // a TCP target that is up: every router answers, the host ignores echo
    kNoAnswer,     // no hop answered at all
    kUnreachable,  // a router reported the destination unreachable
    kNotReached,   // no loss, but the last hop probed was still a router
    kNoAddress,    // the name did not resolve: nothing was traced
};

struct RouteTable {
    std::string label;  // UTF-8
    std::string host;
    std::string address;
    bool tcp_target = false;
    int32_t rounds = 0;
    std::vector<RouteHop> hops;  // ttl 1 .. where the last round ended
    bool reached = false;        // the destination answered in the last round
    RouteVerdict verdict = RouteVerdict::kNoAnswer;
    int32_t loss_start = 0;       // ttl where loss starts and lasts to the end; 0 when none
    int32_t last_answering = 0;   // ttl of the last hop that answers before the loss (or the silent host); 0 when none
    int32_t unreachable_hop = 0;  // ttl of the first hop that reported the destination unreachable
    int32_t silent_from = 0;      // ttl of the first of the trailing hops that never answer; 0 when none
};

// The table follows the path as the last round found it: it ends where that
// round found the destination, else where a router reported it unreachable,
// else at the last hop that round probed.
RouteTable BuildRouteTable(const RouteTrace& trace);

// Round -> the hop where that round's path ended: the lowest one where the
// destination answered (or where its answer was lost: a depth where it
// answered in another round), else the lowest where a router reported it
// unreachable; rounds with none of these are left out. Probes of a round past
// its end are not hops of it.
std::map<int32_t, int32_t> RoundEnds(const std::vector<HopProbe>& probes);

// Whole per cents that add up to 100 (largest remainders get the odd points),
// for counts that are not all zero; all zeros otherwise.
std::vector<int32_t> SharesOfHundred(const std::vector<int32_t>& counts);

// The hop's most frequent address; empty when it never answered.
std::string MainAddress(const RouteHop& hop);

// "loss starts at hop 4, 198.18.4.1, after hop 3, 198.18.3.1" and the like,
// in `language`, UTF-8.
std::string LossStartLine(const RouteTable& table, Language language);

// Where a down target's route check found the trouble: "第 3 跳之后 (10.1.1.1)".
std::u16string DownTraceDetail(const RouteTable& table, Language language);

// The tray's line for a target that went down: "DNS 断开, 第 3 跳之后 (10.1.1.1)".
std::u16string DownTraceNotice(const RouteTable& table, const std::u16string& label, Language language);

}  // namespace morvane
