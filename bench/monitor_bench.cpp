// Cost of the probe engine's own work: the statistics of one full ring, and one
// whole monitor cycle over 50 targets with instant probes (threads included).
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "log/result_log.h"
#include "monitor/apply_settings.h"
#include "monitor/monitor.h"
#include "state/history.h"

namespace morvane {
namespace {

void BM_ComputeTargetStatusFullRing(benchmark::State& state) {
    TargetHistory history;
    for (int32_t i = 0; i < 60; ++i) PushSample(history, i % 7 == 0 ? -1 : 10 + i % 13);
    const Target target{u"CF", "1.1.1.1", 120};
    for (auto _ : state) {
        TargetStatus row = ComputeTargetStatus(target, history);
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(BM_ComputeTargetStatusFullRing);

void BM_MonitorCycle50Targets(benchmark::State& state) {
    std::atomic<bool> running{true};
    AppState app;
    ResultLog log;
    app.settings.enable_log = false;
    for (int i = 0; i < 50; ++i) app.settings.targets.push_back(Target{u"T", "127.0.0.1"});
    ApplySettings(app, log);

    MonitorContext ctx{running, app, log, RealClockHooks()};
    ctx.hooks.probe = [](const std::string&, int32_t) { return 12; };
    ctx.hooks.sleep_until = [](std::chrono::steady_clock::time_point) {};
    ctx.hooks.window_alive = [] { return true; };
    ctx.hooks.draw = [](const std::vector<TargetStatus>& rows, bool) { benchmark::DoNotOptimize(rows.data()); };
    for (auto _ : state) RunMonitorCycle(ctx);
}
BENCHMARK(BM_MonitorCycle50Targets)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvane
