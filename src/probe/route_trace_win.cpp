// The route tracer on Windows. Each call runs up to kMaxProbesInFlight worker
// threads of its own that take the next hop to probe from the call's targets,
// round by round; every probe also takes one of the process's probe slots, so
// calls running side by side stay within the bound together. Reverse names are
// looked up afterwards on the system's thread pool, each abandoned after 1 s.
#include "probe/route_trace_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "config/target_address.h"
#include "platform/utf.h"
#include "probe/probe_handles_win.h"
#include "probe/resolve_win.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;

static_assert(sizeof(wchar_t) == sizeof(char16_t));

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

// One slot, held for the time of one probe.
struct SlotHold {
    SlotHold() {
        ProbeSlots& slots = Slots();
        std::unique_lock<std::mutex> lock(slots.mutex);
        slots.freed.wait(lock, [&] { return slots.in_use < kMaxProbesInFlight; });
        ++slots.in_use;
        slots.peak = std::max(slots.peak, slots.in_use);
    }
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;
    ~SlotHold() {
        ProbeSlots& slots = Slots();
        {
            std::lock_guard<std::mutex> lock(slots.mutex);
            --slots.in_use;
        }
        slots.freed.notify_one();
    }
};

std::string Dotted(uint32_t network_order) {
    const auto* b = reinterpret_cast<const unsigned char*>(&network_order);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

HopAnswer AnswerOf(ULONG status) {
    switch (status) {
        case IP_SUCCESS:
            return HopAnswer::kEchoReply;
        case IP_TTL_EXPIRED_TRANSIT:
            return HopAnswer::kTimeExceeded;
        case IP_DEST_NET_UNREACHABLE:
        case IP_DEST_HOST_UNREACHABLE:
        case IP_DEST_PROT_UNREACHABLE:
        case IP_DEST_PORT_UNREACHABLE:
        case IP_DEST_UNREACHABLE:
            return HopAnswer::kUnreachable;
        default:
            return HopAnswer::kLost;
    }
}

constexpr char kRequestData[8] = {'r', 'o', 'u', 't', 'e', '.', '.', '\0'};
// The reply record, the echoed bytes, room for an ICMP error's quoted header,
// and spare: a short buffer makes the call fail rather than cut the reply.
constexpr DWORD kReplySize = 256;
static_assert(sizeof(ICMP_ECHO_REPLY) + sizeof(kRequestData) + 8 <= kReplySize);

// One echo with time to live `ttl`: fills answer, from and rtt_ms of `probe`.
void SendProbe(HANDLE icmp, uint32_t address, int32_t timeout_ms, HopProbe& probe) {
    if (icmp == INVALID_HANDLE_VALUE) return;
    IP_OPTION_INFORMATION options{};
    options.Ttl = static_cast<UCHAR>(probe.ttl);
    char request[sizeof kRequestData];
    std::memcpy(request, kRequestData, sizeof request);
    alignas(ICMP_ECHO_REPLY) unsigned char reply[kReplySize] = {};
    DWORD replies = 0;
    {
        const SlotHold slot;
        replies = IcmpSendEcho(icmp, address, request, static_cast<WORD>(sizeof request), &options, reply, kReplySize,
                               static_cast<DWORD>(std::max(timeout_ms, 0)));
    }
    if (replies == 0) return;  // timed out, or failed before anything came back
    const auto* first = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply);
    probe.answer = AnswerOf(first->Status);
    if (probe.answer == HopAnswer::kLost) return;
    probe.from = Dotted(first->Address);
    probe.rtt_ms = static_cast<int32_t>(first->RoundTripTime);
}

// One target's progress within a call.
struct TargetRun {
    RouteTrace trace;
    uint32_t address = 0;  // network byte order
    bool done = true;      // no more probes will start or end
    int32_t round = 0;     // the round under way or waiting to start
    Clock::time_point round_start;
    int32_t next_ttl = 1;  // the next hop of this round to probe
    int32_t in_flight = 0;
    int32_t destination_ttl = kMaxRouteHops + 1;  // lowest hop where the destination answered

    int32_t LastTtl() const { return std::min(destination_ttl, kMaxRouteHops); }
};

struct Job {
    size_t target = 0;
    HopProbe probe;
};

struct Run {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TargetRun> targets;
    size_t scan_from = 0;  // where the next search for work starts, for fairness across targets
    int32_t rounds = 0;
    int32_t timeout_ms = 0;
    std::chrono::milliseconds interval{kRouteRoundIntervalMs};
    const std::atomic<bool>* cancel = nullptr;
};

void Record(Run& run, const Job& job) {
    TargetRun& t = run.targets[job.target];
    --t.in_flight;
    if (job.probe.answer == HopAnswer::kEchoReply) t.destination_ttl = std::min(t.destination_ttl, job.probe.ttl);
    // Beyond the destination is the destination again: not a hop.
    if (job.probe.ttl <= t.destination_ttl) t.trace.probes.push_back(job.probe);
    if (t.next_ttl <= t.LastTtl() || t.in_flight > 0) return;
    // The round is complete; the next starts an interval after this one began,
    // or now when this one took longer.
    if (t.round + 1 >= run.rounds) {
        t.done = true;
        return;
    }
    ++t.round;
    t.next_ttl = 1;
    t.round_start = std::max(t.round_start + run.interval, Clock::now());
}

// Hands out the next hop to probe, or tells when none is left or when to look again.
std::optional<Job> NextJob(Run& run, bool& any_left, Clock::time_point& wake) {
    const Clock::time_point now = Clock::now();
    const bool cancelled = run.cancel != nullptr && run.cancel->load();
    any_left = false;
    wake = now + std::chrono::milliseconds(100);  // the cancel flag comes without a notification
    const size_t count = run.targets.size();
    for (size_t k = 0; k < count; ++k) {
        const size_t i = (run.scan_from + k) % count;
        TargetRun& t = run.targets[i];
        if (t.done) continue;
        if (cancelled && t.in_flight == 0) {
            t.done = true;
            continue;
        }
        any_left = true;
        if (cancelled) continue;
        if (t.round_start > now) {
            wake = std::min(wake, t.round_start);
            continue;
        }
        if (t.next_ttl > t.LastTtl()) continue;
        Job job{i, {}};
        job.probe.ttl = t.next_ttl++;
        job.probe.round = t.round;
        ++t.in_flight;
        run.scan_from = i + 1;
        return job;
    }
    return std::nullopt;
}

void Work(Run& run) {
    const IcmpHandle icmp;
    std::unique_lock<std::mutex> lock(run.mutex);
    for (;;) {
        bool any_left = false;
        Clock::time_point wake;
        std::optional<Job> job = NextJob(run, any_left, wake);
        if (job) {
            const uint32_t address = run.targets[job->target].address;
            lock.unlock();
            SendProbe(icmp.handle, address, run.timeout_ms, job->probe);
            lock.lock();
            Record(run, *job);
            run.changed.notify_all();
            continue;
        }
        if (!any_left) return;
        run.changed.wait_until(lock, wake);
    }
}

// One reverse lookup. The work item holds a reference until it has signalled
// `ended`, so an abandoned lookup frees itself when it finally ends.
struct ReverseName {
    sockaddr_in address{};
    wchar_t name[NI_MAXHOST] = {};
    int error = -1;
    EventHandle ended;
};

VOID CALLBACK RunReverseName(PTP_CALLBACK_INSTANCE, PVOID context) {
    const std::unique_ptr<std::shared_ptr<ReverseName>> held(static_cast<std::shared_ptr<ReverseName>*>(context));
    ReverseName& lookup = **held;
    lookup.error = GetNameInfoW(reinterpret_cast<const sockaddr*>(&lookup.address), sizeof lookup.address,
                                lookup.name, NI_MAXHOST, nullptr, 0, NI_NAMEREQD);
    SetEvent(lookup.ended.handle);
}

// The reverse names of every address that answered in `trace`, all looked up
// at once and waited for together at most kReverseNameTimeoutMs.
void AddReverseNames(std::vector<RouteTrace>& traces) {
    std::set<std::string> addresses;
    for (const RouteTrace& trace : traces) {
        for (const HopProbe& probe : trace.probes) {
            if (!probe.from.empty()) addresses.insert(probe.from);
        }
    }
    std::vector<std::pair<std::string, std::shared_ptr<ReverseName>>> started;
    for (const std::string& text : addresses) {
        auto lookup = std::make_shared<ReverseName>();
        if (lookup->ended.handle == nullptr) continue;
        lookup->address.sin_family = AF_INET;
        if (inet_pton(AF_INET, text.c_str(), &lookup->address.sin_addr) != 1) continue;
        auto* for_work_item = new std::shared_ptr<ReverseName>(lookup);
        if (!TrySubmitThreadpoolCallback(RunReverseName, for_work_item, nullptr)) {
            delete for_work_item;
            continue;
        }
        started.emplace_back(text, std::move(lookup));
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kReverseNameTimeoutMs);
    std::map<std::string, std::string> names;
    for (const auto& [text, lookup] : started) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const DWORD wait_ms = static_cast<DWORD>(std::max<int64_t>(left, 0));
        if (WaitForSingleObject(lookup->ended.handle, wait_ms) != WAIT_OBJECT_0) continue;
        if (lookup->error != 0 || lookup->name[0] == L'\0') continue;
        names[text] = Utf16ToUtf8(reinterpret_cast<const char16_t*>(lookup->name));
    }
    for (RouteTrace& trace : traces) {
        for (const HopProbe& probe : trace.probes) {
            const auto it = names.find(probe.from);
            if (it != names.end()) trace.names[it->first] = it->second;
        }
    }
}

// Fills the target's label, host and address; false when nothing can be traced.
bool Prepare(const Target& target, int32_t timeout_ms, TargetRun& run) {
    run.trace.label = Utf16ToUtf8(target.label);
    run.trace.host = target.host;
    const std::optional<TargetAddress> parsed = ParseTargetAddress(target.host);
    if (!parsed) return false;
    run.trace.tcp_target = parsed->kind == ProbeKind::kTcp;
    in_addr resolved{};
    if (!ResolveIpv4(parsed->name, timeout_ms, resolved)) return false;
    run.address = resolved.s_addr;
    run.trace.address = Dotted(run.address);
    return true;
}

// The probes in hop order within each round, and the hop count.
void Finish(TargetRun& run) {
    RouteTrace& trace = run.trace;
    const int32_t last = run.LastTtl();
    std::erase_if(trace.probes, [last](const HopProbe& p) { return p.ttl > last; });
    std::sort(trace.probes.begin(), trace.probes.end(), [](const HopProbe& a, const HopProbe& b) {
        return a.round != b.round ? a.round < b.round : a.ttl < b.ttl;
    });
    trace.hops = 0;
    for (const HopProbe& p : trace.probes) {
        trace.hops = std::max(trace.hops, p.ttl);
        trace.rounds = std::max(trace.rounds, p.round + 1);
    }
}

}  // namespace

std::vector<RouteTrace> TraceRoutes(const std::vector<Target>& targets, int32_t rounds, int32_t timeout_ms,
                                    const std::atomic<bool>* cancel, int32_t round_interval_ms) {
    Run run;
    run.rounds = std::max(rounds, 0);
    run.timeout_ms = timeout_ms;
    run.interval = std::chrono::milliseconds(std::max(round_interval_ms, 0));
    run.cancel = cancel;
    run.targets.resize(targets.size());

    // Every name is looked up at once, each within the probe's time-out.
    std::vector<char> ready(targets.size(), 0);
    {
        std::vector<std::thread> lookups;
        lookups.reserve(targets.size());
        for (size_t i = 0; i < targets.size(); ++i) {
            lookups.emplace_back([&, i] { ready[i] = Prepare(targets[i], timeout_ms, run.targets[i]) ? 1 : 0; });
        }
        for (std::thread& lookup : lookups) lookup.join();
    }

    size_t tracing = 0;
    const Clock::time_point start = Clock::now();
    for (size_t i = 0; i < targets.size(); ++i) {
        TargetRun& t = run.targets[i];
        t.done = !ready[i] || run.rounds == 0;
        t.round_start = start;
        if (!t.done) ++tracing;
    }
    const size_t worker_count =
        std::min<size_t>(kMaxProbesInFlight, tracing * static_cast<size_t>(kMaxRouteHops));
    {
        std::vector<std::thread> workers;
        workers.reserve(worker_count);
        for (size_t i = 0; i < worker_count; ++i) workers.emplace_back([&run] { Work(run); });
        for (std::thread& worker : workers) worker.join();
    }

    std::vector<RouteTrace> traces;
    traces.reserve(run.targets.size());
    for (TargetRun& t : run.targets) {
        Finish(t);
        traces.push_back(std::move(t.trace));
    }
    AddReverseNames(traces);
    return traces;
}

RouteTrace TraceRoute(const Target& target, int32_t rounds, int32_t timeout_ms, const std::atomic<bool>* cancel) {
    return std::move(TraceRoutes({target}, rounds, timeout_ms, cancel).front());
}

int32_t RouteProbesPeakInFlight() {
    ProbeSlots& slots = Slots();
    std::lock_guard<std::mutex> lock(slots.mutex);
    return slots.peak;
}

}  // namespace morvane
