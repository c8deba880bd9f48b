// The route tracer's threads: each call runs up to kMaxProbesInFlight workers
// that take the next probe from the call's schedule; every probe also takes
// one of the process's probe slots, so calls running side by side stay within
// the bound together.
#include "route/route_tracer.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include "config/target_address.h"
#include "platform/utf.h"

namespace morvane {
namespace {

// The process-wide bound on probes in flight, shared by every trace.
struct ProbeSlots {
    std::mutex mutex;
    std::condition_variable freed;
    int32_t in_use = 0;
    int32_t peak = 0;
};

ProbeSlots& Slots() {
    static ProbeSlots slots;
    return slots;
}

// One slot, held for the time of one probe; not had when `cancel` came first.
class SlotHold {
public:
    explicit SlotHold(const std::atomic<bool>* cancel) {
        ProbeSlots& slots = Slots();
        std::unique_lock<std::mutex> lock(slots.mutex);
        // The cancel flag comes without a notification: look at it now and then.
        while (slots.in_use >= kMaxProbesInFlight) {
            if (cancel != nullptr && cancel->load()) return;
            slots.freed.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (cancel != nullptr && cancel->load()) return;
        ++slots.in_use;
        slots.peak = std::max(slots.peak, slots.in_use);
        held_ = true;
    }
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;
    ~SlotHold() {
        if (!held_) return;
        ProbeSlots& slots = Slots();
        {
            std::lock_guard<std::mutex> lock(slots.mutex);
            --slots.in_use;
        }
        slots.freed.notify_one();
    }
    bool held() const { return held_; }

private:
    bool held_ = false;
};

struct Run {
    Run(std::vector<RouteTrace> traces, int32_t rounds, std::chrono::milliseconds interval, RoutePacer& pacer)
        : schedule(std::move(traces), rounds, interval, RouteClock::now(), pacer) {}
    std::mutex mutex;
    std::condition_variable changed;
    RouteSchedule schedule;
    std::vector<std::string> addresses;
    int32_t timeout_ms = 0;
    const std::atomic<bool>* cancel = nullptr;
};

void Work(Run& run, const RouteProber& probe) {
    std::unique_lock<std::mutex> lock(run.mutex);
    for (;;) {
        if (run.cancel != nullptr && run.cancel->load()) run.schedule.Cancel();
        RouteTime wake{};
        const std::optional<RouteJob> job = run.schedule.Next(RouteClock::now(), wake);
        if (job) {
            const std::string& address = run.addresses[job->target];
            lock.unlock();
            std::optional<RouteAnswer> answer;
            {
                const SlotHold slot(run.cancel);
                // A probe whose slot came after the cancel is not sent at all.
                if (slot.held()) answer = probe ? probe(address, job->ttl, run.timeout_ms) : RouteAnswer{};
            }
            lock.lock();
            if (answer) {
                run.schedule.Record(*job, *answer, RouteClock::now());
            } else {
                run.schedule.Drop(*job);
            }
            run.changed.notify_all();
            continue;
        }
        if (run.schedule.Finished()) {
            run.changed.notify_all();
            return;
        }
        run.changed.wait_until(lock, std::min(wake, RouteClock::now() + std::chrono::milliseconds(100)));
    }
}

std::thread StartThread(const RouteTracerHooks& hooks, std::function<void()> body) {
    return hooks.start_thread ? hooks.start_thread(std::move(body)) : std::thread(std::move(body));
}

// Joins every thread it holds, on every way out.
struct Threads {
    std::list<std::thread> threads;
    Threads() = default;
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;
    ~Threads() { JoinAll(); }
    void JoinAll() {
        for (std::thread& thread : threads) {
            if (thread.joinable()) thread.join();
        }
        threads.clear();
    }
};

// Label, host, tcp flag and the address to trace to (empty when it did not resolve).
RouteTrace Prepare(const Target& target, int32_t timeout_ms, const RouteTracerHooks& hooks) {
    RouteTrace trace;
    trace.label = Utf16ToUtf8(target.label);
    trace.host = target.host;
    const std::optional<TargetAddress> parsed = ParseTargetAddress(target.host);
    if (!parsed) return trace;
    trace.tcp_target = parsed->kind == ProbeKind::kTcp;
    std::string address;
    if (hooks.resolve && hooks.resolve(parsed->name, parsed->family, timeout_ms, address)) trace.address = address;
    return trace;
}

void AddReverseNames(std::vector<RouteTrace>& traces, const RouteTracerHooks& hooks) {
    if (!hooks.reverse_names) return;
    std::set<std::string> answered;
    for (const RouteTrace& trace : traces) {
        for (const HopProbe& probe : trace.probes) {
            if (!probe.from.empty()) answered.insert(probe.from);
        }
    }
    if (answered.empty()) return;
    const std::map<std::string, std::string> names =
        hooks.reverse_names(std::vector<std::string>(answered.begin(), answered.end()));
    for (RouteTrace& trace : traces) {
        for (const HopProbe& probe : trace.probes) {
            const auto it = names.find(probe.from);
            if (it != names.end()) trace.names[it->first] = it->second;
        }
    }
}

}  // namespace

std::vector<RouteTrace> TraceRoutes(const std::vector<Target>& targets, int32_t rounds, int32_t timeout_ms,
                                    const std::atomic<bool>* cancel, const RouteTracerHooks& hooks,
                                    int32_t round_interval_ms) {
    // Every name is looked up at once, each within the probe's time-out; one
    // whose thread cannot be had is looked up here.
    std::vector<RouteTrace> prepared(targets.size());
    {
        Threads lookups;
        for (size_t i = 0; i < targets.size(); ++i) {
            auto body = [&, i] { prepared[i] = Prepare(targets[i], timeout_ms, hooks); };
            try {
                lookups.threads.push_back(StartThread(hooks, body));
            } catch (const std::system_error&) {
                body();
            }
        }
    }

    std::vector<std::string> addresses;
    addresses.reserve(prepared.size());
    size_t tracing = 0;
    for (const RouteTrace& trace : prepared) {
        addresses.push_back(trace.address);
        if (!trace.address.empty()) ++tracing;
    }
    Run run(std::move(prepared), rounds, std::chrono::milliseconds(std::max(round_interval_ms, 0)),
            hooks.pacer != nullptr ? *hooks.pacer : ProcessRoutePacer());
    run.addresses = std::move(addresses);
    run.timeout_ms = timeout_ms;
    run.cancel = cancel;

    const size_t wanted = std::min<size_t>(kMaxProbesInFlight, tracing * static_cast<size_t>(kMaxRouteHops));
    {
        Threads workers;
        for (size_t i = 0; i < wanted; ++i) {
            try {
                workers.threads.push_back(StartThread(hooks, [&run, &hooks] {
                    const RouteProber probe = hooks.make_prober ? hooks.make_prober() : RouteProber{};
                    Work(run, probe);
                }));
            } catch (const std::system_error&) {
                break;  // the trace goes on with the workers it has
            }
        }
        if (workers.threads.empty()) {
            std::lock_guard<std::mutex> lock(run.mutex);
            run.schedule.Cancel();
        }
    }

    std::vector<RouteTrace> traces = run.schedule.Take();
    // A cancelled trace is thrown away: its names are not worth a second's wait.
    if (cancel == nullptr || !cancel->load()) AddReverseNames(traces, hooks);
    return traces;
}

int32_t RouteProbesPeakInFlight() {
    ProbeSlots& slots = Slots();
    std::lock_guard<std::mutex> lock(slots.mutex);
    return slots.peak;
}

}  // namespace morvane
