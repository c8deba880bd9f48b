// The route tracer's schedule: rounds in step, hops shared by targets whose
// learned paths agree, and probes to one router paced across the process.
#include "route/route_schedule.h"

#include <algorithm>
#include <map>
#include <utility>

#include "route/route_table.h"

namespace morvane {

bool RoutePacer::TryTake(const std::string& address, RouteTime now, RouteTime& next) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Addresses whose turn has long come back say nothing any more: forget them,
    // so that months of checks keep the map small.
    if (last_.size() > 256) std::erase_if(last_, [&](const auto& entry) { return entry.second + spacing_ <= now; });
    const auto found = last_.find(address);
    if (found != last_.end() && now < found->second + spacing_) {
        next = found->second + spacing_;
        return false;
    }
    last_[address] = now;
    return true;
}

void RoutePacer::Note(const std::string& address, RouteTime now) {
    std::lock_guard<std::mutex> lock(mutex_);
    RouteTime& last = last_[address];
    last = std::max(last, now);
}

RoutePacer& ProcessRoutePacer() {
    static RoutePacer pacer;
    return pacer;
}

RouteSchedule::RouteSchedule(std::vector<RouteTrace> traces, int32_t rounds, std::chrono::milliseconds interval,
                             RouteTime start, RoutePacer& pacer)
    : pacer_(pacer), rounds_(std::max(rounds, 0)), interval_(interval), round_start_(start), silent_(kMaxRouteHops, false) {
    targets_.reserve(traces.size());
    bool any = false;
    for (RouteTrace& trace : traces) {
        Target& t = targets_.emplace_back();
        t.active = !trace.address.empty() && rounds_ > 0;
        t.trace = std::move(trace);
        t.path.assign(kMaxRouteHops, {});
        t.cover.assign(kMaxRouteHops, Cover::kOpen);
        t.paced_out.assign(kMaxRouteHops, false);
        any = any || t.active;
    }
    done_ = !any;
}

// Every hop of `t` up to and including `ttl` has a learned router.
bool RouteSchedule::PathKnownTo(const Target& t, int32_t ttl) const { return t.known >= ttl; }

void RouteSchedule::CountKnownHops() {
    for (Target& t : targets_) {
        t.known = 0;
        while (t.known < kMaxRouteHops && !t.path[static_cast<size_t>(t.known)].empty()) ++t.known;
    }
}

// Both paths are known, and alike, up to and including `ttl` (0: trivially).
bool RouteSchedule::SamePath(const Target& a, const Target& b, int32_t ttl) const {
    if (a.known < ttl || b.known < ttl) return false;
    for (int32_t h = 1; h <= ttl; ++h) {
        const std::string& x = a.path[static_cast<size_t>(h - 1)];
        if (x.empty() || x != b.path[static_cast<size_t>(h - 1)]) return false;
    }
    return true;
}

// The router that `t` will most likely meet at `ttl`: the one learned there by
// a target with the same known path up to the hop before. `learning` is set
// when such a target's probe of that hop is out and will tell.
std::string RouteSchedule::Predict(size_t t, int32_t ttl, bool& learning) const {
    learning = false;
    const Target& me = targets_[t];
    if (!PathKnownTo(me, ttl - 1)) return {};
    const auto hop = static_cast<size_t>(ttl - 1);
    for (size_t u = 0; u < targets_.size(); ++u) {
        const Target& other = targets_[u];
        if (u == t || !other.active || !SamePath(me, other, ttl - 1)) continue;
        if (!other.path[hop].empty()) return other.path[hop];
        if (other.cover[hop] == Cover::kOut && !silent_[hop]) learning = true;
    }
    return {};
}

std::optional<RouteJob> RouteSchedule::Next(RouteTime now, RouteTime& wake) {
    wake = RouteTime::max();
    if (done_ || cancelled_) return std::nullopt;
    if (round_start_ > now) {
        wake = round_start_;
        return std::nullopt;
    }
    CountKnownHops();
    const size_t count = targets_.size();
    for (size_t k = 0; k < count; ++k) {
        const size_t i = (scan_from_ + k) % count;
        Target& t = targets_[i];
        if (!t.active) continue;
        // A hop not learned yet waits while the hop before it waits for, or is
        // out to, a router it was paced as: its answer tells which router comes
        // next, and so how to pace this one.
        bool held = false;
        for (int32_t ttl = 1; ttl <= t.LastTtl(); ++ttl) {
            const auto hop = static_cast<size_t>(ttl - 1);
            const bool known = !t.path[hop].empty();
            if (t.cover[hop] == Cover::kDone) {
                held = false;
                continue;
            }
            if (t.cover[hop] == Cover::kOut) {
                held = t.paced_out[hop] && !known;
                continue;
            }
            if (held && !known) continue;
            RouteJob job;
            job.target = i;
            job.ttl = ttl;
            job.round = round_;
            // A router that reported the destination unreachable answers every
            // probe of it that reaches it, and limits those answers as it does
            // "time exceeded": paced as that router. Never shared, since it may
            // well forward the other targets' probes.
            const bool stop = ttl == t.stop_ttl;
            const bool shared = PathKnownTo(t, ttl) && !stop;
            if (shared) {
                job.paced_as = t.path[hop];
            } else if (stop) {
                job.paced_as = t.stop_router;
            } else {
                bool learning = false;
                job.paced_as = Predict(i, ttl, learning);
                if (learning) {
                    held = true;
                    continue;
                }
            }
            RouteTime next{};
            if (!job.paced_as.empty() && !pacer_.TryTake(job.paced_as, now, next)) {
                wake = std::min(wake, next);
                held = true;
                continue;
            }
            job.counts_for.push_back(i);
            // Looked for only once the router's turn is taken: a scan that
            // finds every router waiting stays cheap.
            for (size_t u = 0; shared && u < count; ++u) {
                const Target& other = targets_[u];
                if (u == i || !other.active || ttl > other.LastTtl() || ttl == other.stop_ttl ||
                    other.cover[hop] != Cover::kOpen) {
                    continue;
                }
                if (SamePath(t, other, ttl)) job.counts_for.push_back(u);
            }
            for (const size_t u : job.counts_for) {
                targets_[u].cover[hop] = Cover::kOut;
                targets_[u].paced_out[hop] = !job.paced_as.empty();
            }
            ++in_flight_;
            scan_from_ = i + 1;
            return job;
        }
    }
    return std::nullopt;
}

void RouteSchedule::Record(const RouteJob& job, const RouteAnswer& answer, RouteTime now) {
    --in_flight_;
    const auto hop = static_cast<size_t>(job.ttl - 1);
    // A router's "time exceeded", or silence, holds for every target whose path
    // runs through it; any other answer belongs to the address it was sent to.
    const bool holds_for_all = answer.answer == HopAnswer::kTimeExceeded || answer.answer == HopAnswer::kLost;
    const bool from_router = answer.answer == HopAnswer::kTimeExceeded || answer.answer == HopAnswer::kUnreachable;
    if (from_router && !answer.from.empty() && job.paced_as != answer.from) pacer_.Note(answer.from, now);
    for (const size_t u : job.counts_for) {
        Target& t = targets_[u];
        t.paced_out[hop] = false;
        if (u != job.target && !holds_for_all) {
            t.cover[hop] = Cover::kOpen;  // probed on its own
            continue;
        }
        t.cover[hop] = Cover::kDone;
        switch (answer.answer) {
            case HopAnswer::kEchoReply: t.depth = std::min(t.depth, job.ttl); break;
            case HopAnswer::kUnreachable:
                t.depth = std::min(t.depth, job.ttl);
                t.stop_router = answer.from;
                t.stop_ttl = job.ttl;
                break;
            case HopAnswer::kTimeExceeded:
                if (!answer.from.empty()) t.path[hop] = answer.from;
                // A router where the path ended so far: it grew, and the
                // destination is somewhere further. Look for it this round as
                // the first round did, all hops at once: one at a time would
                // cost a time-out per silent router on the way.
                if (job.ttl == t.depth) t.depth = kMaxRouteHops;
                break;
            case HopAnswer::kLost:
                if (t.path[hop].empty()) silent_[hop] = true;
                break;
        }
        if (job.ttl == t.stop_ttl && answer.answer != HopAnswer::kUnreachable && answer.answer != HopAnswer::kLost) {
            t.stop_router.clear();
            t.stop_ttl = 0;
        }
        // Beyond where the path ends this round is the destination (or the
        // router that cannot reach it) again: not a hop.
        if (job.ttl > t.depth) continue;
        HopProbe probe;
        probe.ttl = job.ttl;
        probe.round = job.round;
        probe.answer = answer.answer;
        if (answer.answer != HopAnswer::kLost) {
            probe.from = answer.from;
            probe.rtt_ms = answer.rtt_ms;
        }
        t.trace.probes.push_back(std::move(probe));
    }
    if (!cancelled_ && in_flight_ == 0) {
        for (const Target& t : targets_) {
            if (!t.active) continue;
            for (int32_t ttl = 1; ttl <= t.LastTtl(); ++ttl) {
                if (t.cover[static_cast<size_t>(ttl - 1)] != Cover::kDone) return;
            }
        }
        StartRound(now);
    }
}

void RouteSchedule::Drop(const RouteJob& job) {
    --in_flight_;
    const auto hop = static_cast<size_t>(job.ttl - 1);
    for (const size_t u : job.counts_for) {
        targets_[u].cover[hop] = Cover::kOpen;
        targets_[u].paced_out[hop] = false;
    }
}

void RouteSchedule::StartRound(RouteTime now) {
    if (round_ + 1 >= rounds_) {
        done_ = true;
        return;
    }
    ++round_;
    for (Target& t : targets_) std::fill(t.cover.begin(), t.cover.end(), Cover::kOpen);
    round_start_ = std::max(round_start_ + interval_, now);
}

bool RouteSchedule::Finished() const { return done_ || (cancelled_ && in_flight_ == 0); }

std::vector<RouteTrace> RouteSchedule::Take() {
    std::vector<RouteTrace> traces;
    traces.reserve(targets_.size());
    for (Target& t : targets_) {
        RouteTrace& trace = t.trace;
        // Answers that came back after their round's end was found lower.
        const std::map<int32_t, int32_t> ends = RoundEnds(trace.probes);
        std::erase_if(trace.probes, [&](const HopProbe& p) {
            const auto end = ends.find(p.round);
            return end != ends.end() && p.ttl > end->second;
        });
        std::sort(trace.probes.begin(), trace.probes.end(), [](const HopProbe& a, const HopProbe& b) {
            return a.round != b.round ? a.round < b.round : a.ttl < b.ttl;
        });
        trace.hops = 0;
        trace.rounds = 0;
        for (const HopProbe& p : trace.probes) {
            trace.hops = std::max(trace.hops, p.ttl);
            trace.rounds = std::max(trace.rounds, p.round + 1);
        }
        traces.push_back(std::move(trace));
    }
    return traces;
}

}  // namespace morvane
