// Append throughput of the CSV result log into a temporary folder: the cost
// one monitor cycle pays per target while it holds the application lock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "log/result_log.h"

namespace {

struct BenchDir {
    std::filesystem::path path;
    BenchDir() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path = std::filesystem::temp_directory_path() / ("morvane-bench-" + std::to_string(stamp));
    }
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;
    ~BenchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// One target, one open file: a row goes into the buffer, every tenth row to the OS.
void BM_AppendOneTarget(benchmark::State& state) {
    BenchDir dir;
    morvane::ResultLog log;
    log.Configure(true, dir.path.string());
    const morvane::CycleStamp stamp{"2024-05-01", "2024-05-01 12:34:56.789"};
    int32_t rtt = 0;
    for (auto _ : state) {
        log.Append(stamp, u"Gateway", "192.168.1.1", rtt);
        rtt = (rtt + 7) % 1000;
    }
    log.CloseAll();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendOneTarget);

// A cycle of eight targets with labels needing conversion and sanitizing.
void BM_AppendEightTargets(benchmark::State& state) {
    BenchDir dir;
    morvane::ResultLog log;
    log.Configure(true, dir.path.string());
    const morvane::CycleStamp stamp{"2024-05-01", "2024-05-01 12:34:56.789"};
    const std::u16string labels[] = {u"Gateway", u"DNS 1", u"DNS 2", u"a/b", u"\u7535\u4FE1", u"Game: EU", u"CON", u""};
    for (auto _ : state) {
        for (const std::u16string& label : labels) log.Append(stamp, label, "10.0.0.1", 12);
    }
    log.CloseAll();
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_AppendEightTargets);

// The rolling cost: every row opens a new day's file (as after each reload).
void BM_AppendReopening(benchmark::State& state) {
    BenchDir dir;
    morvane::ResultLog log;
    log.Configure(true, dir.path.string());
    const morvane::CycleStamp days[] = {{"2024-05-01", "2024-05-01 23:59:59.999"},
                                        {"2024-05-02", "2024-05-02 00:00:00.000"}};
    size_t i = 0;
    for (auto _ : state) {
        log.Append(days[i++ % 2], u"Gateway", "192.168.1.1", 5);
    }
    log.CloseAll();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendReopening);

}  // namespace
