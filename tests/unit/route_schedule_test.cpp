// The route tracer's schedule over a fake network and a fake clock: shared
// hops, pacing by router address, paths that change between rounds, and what
// an ordinary router's limit on its ICMP errors does to the result.
#include "route/route_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "route/route_table.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

// A network of fixed paths: probes to `destination` pass the routers of its
// path in order, and the destination itself answers past them. A router may
// report a destination unreachable: it then answers every probe that reaches
// it. Routers may limit their answers as Linux does by default: a bucket of
// six, one more each second.
struct FakeNetwork {
    explicit FakeNetwork(std::map<std::string, std::vector<std::string>> p = {}) : paths(std::move(p)) {}
    std::map<std::string, std::vector<std::string>> paths;  // destination -> routers; "" a silent router
    std::map<std::string, size_t> stops;  // destination -> hop (1-based) whose router reports it unreachable
    bool limited = false;
    std::map<std::string, std::vector<RouteTime>> sent;  // router -> times it was asked
    std::map<std::string, std::pair<double, RouteTime>> bucket;

    RouteAnswer Probe(const std::string& destination, int32_t ttl, RouteTime now) {
        const std::vector<std::string>& path = paths.at(destination);
        RouteAnswer answer;
        const auto stop = stops.find(destination);
        const bool stopped = stop != stops.end() && static_cast<size_t>(ttl) >= stop->second;
        if (!stopped && static_cast<size_t>(ttl) > path.size()) {
            answer = {HopAnswer::kEchoReply, destination, 5};
            return answer;
        }
        const std::string& router = path.at(stopped ? stop->second - 1 : static_cast<size_t>(ttl - 1));
        if (router.empty()) return answer;
        sent[router].push_back(now);
        if (limited) {
            auto [found, fresh] = bucket.try_emplace(router, 6.0, now);
            auto& [tokens, last] = found->second;
            if (!fresh) tokens = std::min(6.0, tokens + std::chrono::duration<double>(now - last).count());
            last = now;
            if (tokens < 1.0) return answer;
            tokens -= 1.0;
        }
        return {stopped ? HopAnswer::kUnreachable : HopAnswer::kTimeExceeded, router, ttl};
    }
};

RouteTrace Traced(const std::string& address) {
    RouteTrace trace;
    trace.label = address;
    trace.host = address;
    trace.address = address;
    return trace;
}

// Plays a schedule out: every probe that may go at `now` is sent, all answer
// 1 ms later; otherwise the clock jumps to the schedule's wake-up time.
// `on_round` is called before the first probe of each round after the first.
struct Player {
    explicit Player(FakeNetwork& network) : net(network) {}
    FakeNetwork& net;
    RouteTime now{};
    std::vector<RouteJob> jobs;  // every job handed out, in order
    std::function<void(int32_t round)> on_round;
    int32_t round_seen = 0;

    std::vector<RouteTrace> Play(RouteSchedule& schedule, int32_t cancel_after_jobs = -1) {
        for (int steps = 0; steps < 100000 && !schedule.Finished(); ++steps) {
            std::vector<RouteJob> batch;
            RouteTime wake{};
            while (auto job = schedule.Next(now, wake)) batch.push_back(*job);
            if (batch.empty()) {
                EXPECT_NE(wake, RouteTime::max()) << "the schedule waits for nothing";
                if (wake == RouteTime::max()) break;
                now = std::max(now, wake);
                continue;
            }
            for (const RouteJob& job : batch) {
                jobs.push_back(job);
                if (on_round && job.round > round_seen) on_round(job.round);
                round_seen = std::max(round_seen, job.round);
            }
            if (cancel_after_jobs >= 0 && static_cast<int32_t>(jobs.size()) >= cancel_after_jobs) schedule.Cancel();
            now += milliseconds(1);
            for (const RouteJob& job : batch) {
                schedule.Record(job, net.Probe(Address(job), job.ttl, now), now);
            }
        }
        return schedule.Take();
    }
    std::vector<std::string> addresses;
    const std::string& Address(const RouteJob& job) const { return addresses.at(job.target); }
};

std::vector<RouteTrace> TraceAll(const std::vector<std::string>& destinations, int32_t rounds,
                                 RoutePacer& pacer, Player& player) {
    std::vector<RouteTrace> traces;
    for (const std::string& d : destinations) traces.push_back(Traced(d));
    player.addresses = destinations;
    RouteSchedule schedule(traces, rounds, milliseconds(1000), player.now, pacer);
    return player.Play(schedule);
}

int32_t LostAt(const RouteTrace& trace, int32_t ttl) {
    return static_cast<int32_t>(std::count_if(trace.probes.begin(), trace.probes.end(), [&](const HopProbe& p) {
        return p.ttl == ttl && p.answer == HopAnswer::kLost;
    }));
}

int32_t ProbesAt(const RouteTrace& trace, int32_t ttl) {
    return static_cast<int32_t>(
        std::count_if(trace.probes.begin(), trace.probes.end(), [&](const HopProbe& p) { return p.ttl == ttl; }));
}

// Per round after the first, how many probes were sent with each ttl.
std::map<int32_t, int32_t> SentPerTtlInRound(const std::vector<RouteJob>& jobs, int32_t round) {
    std::map<int32_t, int32_t> sent;
    for (const RouteJob& job : jobs) {
        if (job.round == round) ++sent[job.ttl];
    }
    return sent;
}

std::vector<std::string> Eight() {
    std::vector<std::string> d;
    for (int i = 1; i <= 8; ++i) d.push_back("198.18.9." + std::to_string(i));
    return d;
}

TEST(RouteSchedule, LearnedPathsShareTheirHopsInTheNextRounds) {
    struct Case {
        const char* name;
        std::map<std::string, std::vector<std::string>> paths;
        std::map<int32_t, int32_t> second_round;  // ttl -> probes sent
    };
    const std::vector<Case> cases = {
        {"three targets behind the same two routers",
         {{"d1", {"r1", "r2"}}, {"d2", {"r1", "r2"}}, {"d3", {"r1", "r2"}}},
         {{1, 1}, {2, 1}, {3, 3}}},
        {"paths that part at the second hop",
         {{"d1", {"r1", "r2a"}}, {"d2", {"r1", "r2a"}}, {"d3", {"r1", "r2b"}}},
         {{1, 1}, {2, 2}, {3, 3}}},
        {"a silent second router: nothing shared past it",
         {{"d1", {"r1", "", "r3"}}, {"d2", {"r1", "", "r3"}}},
         {{1, 1}, {2, 2}, {3, 2}, {4, 2}}},
        {"one target: one probe per hop",
         {{"d1", {"r1", "r2"}}},
         {{1, 1}, {2, 1}, {3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNetwork net(c.paths);
        RoutePacer pacer;
        Player player(net);
        std::vector<std::string> destinations;
        for (const auto& [d, path] : c.paths) destinations.push_back(d);
        const std::vector<RouteTrace> traces = TraceAll(destinations, 3, pacer, player);
        EXPECT_EQ(SentPerTtlInRound(player.jobs, 1), c.second_round);
        EXPECT_EQ(SentPerTtlInRound(player.jobs, 2), c.second_round);
        // Each target still has one answer per hop per round, shared or not.
        for (const RouteTrace& trace : traces) {
            const size_t hops = c.paths.at(trace.address).size() + 1;
            EXPECT_EQ(trace.hops, static_cast<int32_t>(hops)) << trace.address;
            EXPECT_EQ(trace.probes.size(), 3 * hops) << trace.address;
            EXPECT_EQ(trace.rounds, 3);
        }
    }
}

TEST(RouteSchedule, EightTargetsBehindRateLimitedRoutersLoseNothingAtTheRouters) {
    FakeNetwork net;
    net.limited = true;
    for (const std::string& d : Eight()) net.paths[d] = {"198.18.1.1", "198.18.2.1"};
    RoutePacer pacer;
    Player player(net);
    const std::vector<RouteTrace> traces = TraceAll(Eight(), 10, pacer, player);
    ASSERT_EQ(traces.size(), 8u);
    for (const RouteTrace& trace : traces) {
        SCOPED_TRACE(trace.address);
        EXPECT_EQ(trace.rounds, 10);
        for (int32_t ttl = 1; ttl <= 3; ++ttl) {
            EXPECT_EQ(ProbesAt(trace, ttl), 10) << "ttl " << ttl;
            EXPECT_EQ(LostAt(trace, ttl), 0) << "ttl " << ttl;
        }
    }
    // Every router was asked at most once a second.
    for (const auto& [router, times] : net.sent) {
        SCOPED_TRACE(router);
        for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], milliseconds(1000) - milliseconds(1));
        // The first round learns the eight paths, then one probe a round.
        EXPECT_EQ(times.size(), 8u + 9u);
    }
}

TEST(RouteSchedule, TwoTracesAtOnceKeepOnePaceForEachRouter) {
    FakeNetwork net;
    for (const std::string& d : Eight()) net.paths[d] = {"198.18.1.1", "198.18.2.1"};
    RoutePacer pacer;
    std::vector<RouteTrace> first, second;
    for (const std::string& d : Eight()) first.push_back(Traced(d));
    second.push_back(Traced(Eight().front()));
    RouteSchedule a(first, 4, milliseconds(1000), RouteTime{}, pacer);
    RouteSchedule b(second, 3, milliseconds(1000), RouteTime{}, pacer);
    // Both schedules run on one clock, each probe answered 1 ms later.
    RouteTime now{};
    const std::vector<std::string> addresses = Eight();
    for (int steps = 0; steps < 100000 && !(a.Finished() && b.Finished()); ++steps) {
        std::vector<std::pair<RouteSchedule*, RouteJob>> batch;
        RouteTime wake_a{}, wake_b{};
        while (auto job = a.Next(now, wake_a)) batch.emplace_back(&a, *job);
        while (auto job = b.Next(now, wake_b)) batch.emplace_back(&b, *job);
        if (batch.empty()) {
            const RouteTime wake = std::min(a.Finished() ? RouteTime::max() : wake_a, b.Finished() ? RouteTime::max() : wake_b);
            ASSERT_NE(wake, RouteTime::max());
            now = std::max(now, wake);
            continue;
        }
        now += milliseconds(1);
        for (auto& [schedule, job] : batch) schedule->Record(job, net.Probe(addresses.at(job.target), job.ttl, now), now);
    }
    ASSERT_TRUE(a.Finished() && b.Finished());
    // The second trace's own first probes go before it knows its routers;
    // from then on every probe of a router keeps the process's pace.
    for (const auto& [router, times] : net.sent) {
        SCOPED_TRACE(router);
        int32_t close = 0;
        for (size_t i = 1; i < times.size(); ++i) close += times[i] - times[i - 1] < milliseconds(999) ? 1 : 0;
        EXPECT_LE(close, 1);
    }
    EXPECT_EQ(b.Take().front().rounds, 3);
}

// The path changes after the first round. Each round follows the path as it
// is then: deeper when a router answers where the destination did, and the
// hop table ends where the last rounds found the destination, or not at all.
TEST(RouteSchedule, APathThatChangesBetweenRoundsIsFollowedInTheSameRound) {
    std::vector<std::string> into_silence = {"r1", "r2", "r3"};
    into_silence.resize(kMaxRouteHops);  // nothing answers past r3, up to the last hop probed
    struct Case {
        const char* name;
        std::vector<std::string> before, after;
        int32_t deepest_sent;  // in each round once the change is known
        size_t hops;
        bool reached;
        RouteVerdict verdict;
        int32_t loss_start;
    };
    const std::vector<Case> cases = {
        {"grows by two routers", {"r1", "r2"}, {"r1", "r2", "r3", "r4"}, 5, 5, true, RouteVerdict::kClean, 0},
        {"grows into silence", {"r1", "r2"}, into_silence, kMaxRouteHops, kMaxRouteHops, false, RouteVerdict::kLoss, 4},
        {"shrinks by two routers", {"r1", "r2", "r3"}, {"r1"}, 2, 2, true, RouteVerdict::kClean, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNetwork net({{"d", c.before}});
        RoutePacer pacer;
        Player player(net);
        player.on_round = [&](int32_t) { net.paths["d"] = c.after; };
        const std::vector<RouteTrace> traces = TraceAll({"d"}, 4, pacer, player);
        ASSERT_EQ(traces.size(), 1u);
        for (int32_t round = 2; round < 4; ++round) {
            const std::map<int32_t, int32_t> sent = SentPerTtlInRound(player.jobs, round);
            EXPECT_EQ(sent.empty() ? 0 : sent.rbegin()->first, c.deepest_sent) << "round " << round;
        }
        const RouteTable table = BuildRouteTable(traces.front());
        EXPECT_EQ(table.reached, c.reached);
        EXPECT_EQ(table.verdict, c.verdict);
        EXPECT_EQ(table.loss_start, c.loss_start);
        EXPECT_EQ(table.hops.size(), c.hops);
        if (table.hops.size() != c.hops) continue;
        // Past the old destination every round after the change was probed
        // (the old destination's hop has its first-round answer too).
        for (size_t h = c.before.size() + 1; h < std::min(c.hops, c.after.size() + 1); ++h) {
            EXPECT_EQ(MainAddress(table.hops[h - 1]), c.after[h - 1]) << "hop " << h;
            EXPECT_EQ(table.hops[h - 1].sent, h == c.before.size() + 1 ? 4 : 3) << "hop " << h;
        }
        const RouteHop& last = table.hops.back();
        if (c.reached) {
            EXPECT_EQ(MainAddress(last), "d");
        }
    }
}

// A router that reports two destinations unreachable ends their paths there
// (and only theirs: it forwards a third target's probes): the hops past it are
// not probed, and it is asked no more than once a second even though three
// targets meet it, and it limits its answers like any router.
TEST(RouteSchedule, AnUnreachableRouterEndsThePathAndIsPacedAsARouter) {
    const std::vector<std::string> path = {"198.18.1.1", "198.18.2.1"};
    FakeNetwork net({{"d1", path}, {"d2", path}, {"d3", path}});
    net.stops = {{"d1", 2}, {"d2", 2}};
    net.limited = true;
    RoutePacer pacer;
    Player player(net);
    // The first round has no path to go by and probes every hop at once.
    player.on_round = [&](int32_t round) {
        if (round == 1) net.sent.clear();
    };
    const std::vector<RouteTrace> traces = TraceAll({"d1", "d2", "d3"}, 10, pacer, player);
    ASSERT_EQ(traces.size(), 3u);
    for (const RouteJob& job : player.jobs) {
        if (job.round > 0 && job.target != 2) {
            EXPECT_LE(job.ttl, 2) << "round " << job.round;
        }
    }
    const std::vector<RouteTime>& asked = net.sent["198.18.2.1"];
    EXPECT_EQ(asked.size(), 27u);  // once for each target in each later round
    for (size_t i = 1; i < asked.size(); ++i) EXPECT_GE(asked[i] - asked[i - 1], milliseconds(999)) << i;
    for (const RouteTrace& trace : traces) {
        SCOPED_TRACE(trace.address);
        const RouteTable table = BuildRouteTable(trace);
        const bool stopped = trace.address != "d3";
        EXPECT_EQ(table.verdict, stopped ? RouteVerdict::kUnreachable : RouteVerdict::kClean);
        EXPECT_EQ(table.unreachable_hop, stopped ? 2 : 0);
        ASSERT_EQ(table.hops.size(), stopped ? 2u : 3u);
        for (const RouteHop& hop : table.hops) {
            EXPECT_EQ(hop.sent, 10) << "hop " << hop.ttl;
            EXPECT_EQ(hop.lost, 0) << "hop " << hop.ttl;  // no router's limit held an answer back
        }
    }
}

TEST(RoutePacer, OneAddressOnceASecondOthersFree) {
    RoutePacer pacer(milliseconds(1000));
    RouteTime next{};
    const RouteTime t0{};
    EXPECT_TRUE(pacer.TryTake("a", t0, next));
    EXPECT_FALSE(pacer.TryTake("a", t0 + milliseconds(999), next));
    EXPECT_EQ(next, t0 + milliseconds(1000));
    EXPECT_TRUE(pacer.TryTake("b", t0 + milliseconds(1), next));
    EXPECT_TRUE(pacer.TryTake("a", t0 + milliseconds(1000), next));
    pacer.Note("a", t0 + milliseconds(1500));
    EXPECT_FALSE(pacer.TryTake("a", t0 + milliseconds(2000), next));
    EXPECT_EQ(next, t0 + milliseconds(2500));
}

TEST(RouteSchedule, ASharedProbeThatReachesItsOwnTargetLeavesTheOthersToBeProbedThemselves) {
    // d2's route changed: at ttl 2 the probe sent towards d2 now reaches d2.
    FakeNetwork net({{"d1", {"r1", "r2"}}, {"d2", {"r1", "r2"}}});
    RoutePacer pacer;
    std::vector<RouteTrace> traces = {Traced("d1"), Traced("d2")};
    RouteSchedule schedule(traces, 2, milliseconds(1000), RouteTime{}, pacer);
    Player player(net);
    player.addresses = {"d1", "d2"};
    // Round one as usual, then d2 moves one hop closer.
    const auto played = [&] {
        for (int steps = 0; steps < 1000 && !schedule.Finished(); ++steps) {
            std::vector<RouteJob> batch;
            RouteTime wake{};
            while (auto job = schedule.Next(player.now, wake)) batch.push_back(*job);
            if (batch.empty()) {
                player.now = std::max(player.now, wake);
                net.paths["d2"] = {"r1"};
                continue;
            }
            player.now += milliseconds(1);
            for (const RouteJob& job : batch) {
                schedule.Record(job, net.Probe(player.addresses[job.target], job.ttl, player.now), player.now);
            }
        }
        return schedule.Take();
    }();
    ASSERT_EQ(played.size(), 2u);
    // d1 keeps r2 at hop 2 in both rounds; d2 reached itself at hop 2 in round 2.
    const auto answer_at = [](const RouteTrace& t, int32_t ttl, int32_t round) {
        for (const HopProbe& p : t.probes) {
            if (p.ttl == ttl && p.round == round) return p.from;
        }
        return std::string("none");
    };
    EXPECT_EQ(answer_at(played[0], 2, 1), "r2");
    EXPECT_EQ(answer_at(played[1], 2, 1), "d2");
    EXPECT_EQ(answer_at(played[0], 3, 1), "d1");
}

TEST(RouteSchedule, CancelledHandsOutNothingAndFinishesOnceTheProbesOutAreBack) {
    FakeNetwork net({{"d1", {"r1", "r2"}}});
    RoutePacer pacer;
    RouteSchedule schedule({Traced("d1")}, 10, milliseconds(1000), RouteTime{}, pacer);
    RouteTime wake{};
    const auto job = schedule.Next(RouteTime{}, wake);
    ASSERT_TRUE(job.has_value());
    schedule.Cancel();
    EXPECT_FALSE(schedule.Next(RouteTime{}, wake).has_value());
    EXPECT_FALSE(schedule.Finished());
    schedule.Record(*job, net.Probe("d1", job->ttl, RouteTime{}), RouteTime{});
    EXPECT_TRUE(schedule.Finished());
}

TEST(RouteSchedule, ATargetWithoutAddressIsNotTraced) {
    RoutePacer pacer;
    RouteTrace unresolved = Traced("");
    unresolved.label = "name";
    RouteSchedule schedule({unresolved}, 10, milliseconds(1000), RouteTime{}, pacer);
    EXPECT_TRUE(schedule.Finished());
    const std::vector<RouteTrace> traces = schedule.Take();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_TRUE(traces.front().probes.empty());
    EXPECT_EQ(traces.front().label, "name");
}

}  // namespace
}  // namespace morvane
