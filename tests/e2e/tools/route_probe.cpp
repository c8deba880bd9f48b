// Traces routes with the program's own tracer and prints what it found, for the
// end-to-end tests of the tracer on a bench of real hops:
//   route_probe.exe [--rounds N] [--timeout MS] [--interval MS] [--calls N] [--cancel-after MS] HOST...
// traces every HOST together (N calls side by side with --calls, each over all
// the hosts; cancelled MS after the start with --cancel-after) and prints, one
// line each:
//   trace INDEX HOST ADDRESS|- tcp=0|1 rounds=N hops=N
//   probe INDEX TTL ROUND lost|time-exceeded|echo|unreachable FROM|- RTT
//   name INDEX ADDRESS NAME
//   peak N          the most probes the process had in flight at once
//   elapsed_ms N    from the first call's start to the last call's end
// Exit 2 for bad arguments.
#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/utf.h"
#include "route/route_trace_win.h"

namespace {

const char* AnswerWord(morvane::HopAnswer answer) {
    switch (answer) {
        case morvane::HopAnswer::kTimeExceeded:
            return "time-exceeded";
        case morvane::HopAnswer::kEchoReply:
            return "echo";
        case morvane::HopAnswer::kUnreachable:
            return "unreachable";
        case morvane::HopAnswer::kLost:
            break;
    }
    return "lost";
}

bool Number(const char* text, int32_t& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 0 || parsed > 1000000) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t rounds = morvane::kRouteRounds;
    int32_t timeout_ms = 1000;
    int32_t interval_ms = morvane::kRouteRoundIntervalMs;
    int32_t calls = 1;
    int32_t cancel_after_ms = -1;
    std::vector<morvane::Target> targets;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        int32_t* option = arg == "--rounds"     ? &rounds
                          : arg == "--timeout"  ? &timeout_ms
                          : arg == "--interval" ? &interval_ms
                          : arg == "--calls"    ? &calls
                          : arg == "--cancel-after" ? &cancel_after_ms
                                                : nullptr;
        if (option != nullptr) {
            if (i + 1 >= argc || !Number(argv[++i], *option)) return 2;
            continue;
        }
        morvane::Target target;
        target.label = morvane::Utf8ToUtf16(arg);
        target.host = arg;
        targets.push_back(target);
    }
    if (targets.empty() || calls < 1) return 2;

    WSADATA wsa{};
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    const morvane::RouteTracerHooks hooks = morvane::SystemRouteTracerHooks();
    std::vector<std::vector<morvane::RouteTrace>> results(static_cast<size_t>(calls));
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    const auto start = std::chrono::steady_clock::now();
    {
        std::thread canceller([&] {
            if (cancel_after_ms < 0) return;
            const auto at = start + std::chrono::milliseconds(cancel_after_ms);
            while (!finished && std::chrono::steady_clock::now() < at) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            cancel = true;
        });
        std::vector<std::thread> threads;
        for (size_t c = 0; c < results.size(); ++c) {
            threads.emplace_back([&, c] {
                results[c] = morvane::TraceRoutes(targets, rounds, timeout_ms, &cancel, hooks, interval_ms);
            });
        }
        for (std::thread& thread : threads) thread.join();
        finished = true;
        canceller.join();
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

    int index = 0;
    for (const auto& traces : results) {
        for (const morvane::RouteTrace& trace : traces) {
            std::printf("trace %d %s %s tcp=%d rounds=%d hops=%d\n", index, trace.host.c_str(),
                        trace.address.empty() ? "-" : trace.address.c_str(), trace.tcp_target ? 1 : 0,
                        static_cast<int>(trace.rounds), static_cast<int>(trace.hops));
            for (const morvane::HopProbe& p : trace.probes) {
                std::printf("probe %d %d %d %s %s %d\n", index, static_cast<int>(p.ttl), static_cast<int>(p.round),
                            AnswerWord(p.answer), p.from.empty() ? "-" : p.from.c_str(),
                            static_cast<int>(p.rtt_ms));
            }
            for (const auto& [address, name] : trace.names) {
                std::printf("name %d %s %s\n", index, address.c_str(), name.c_str());
            }
            ++index;
        }
    }
    std::printf("peak %d\n", static_cast<int>(morvane::RouteProbesPeakInFlight()));
    std::printf("elapsed_ms %lld\n", static_cast<long long>(elapsed));
    std::fflush(stdout);
    WSACleanup();
    return 0;
}
