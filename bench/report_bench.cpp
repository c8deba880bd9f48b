// The day report of a full day: 20 targets with a row every second (86,400
// rows each, about 80 MB of CSV) read, summed up and written as the page.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/utf.h"
#include "report/day_report.h"

namespace {

constexpr int kTargets = 20;

struct FullDay {
    std::filesystem::path path;
    FullDay() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path = std::filesystem::temp_directory_path() / ("morvane-report-bench-" + std::to_string(stamp));
        for (int t = 0; t < kTargets; ++t) {
            const std::string label = "Target " + std::to_string(t);
            std::filesystem::create_directories(path / label);
            std::ofstream out(path / label / "2024-05-01.csv", std::ios::binary);
            out << "timestamp,label,host,rtt_ms,status\n";
            char row[96];
            uint32_t noise = 2463534242u + static_cast<uint32_t>(t);
            for (int s = 0; s < 86'400; ++s) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const int rtt = noise % 500 == 0 ? -1 : static_cast<int>(8 + noise % 40 + (s > 68'400 ? 90 : 0));
                const int n = std::snprintf(row, sizeof row, "2024-05-01 %02d:%02d:%02d.%03d,%s,10.0.0.%d,%d,%s\n",
                                            s / 3600, s / 60 % 60, s % 60, static_cast<int>(noise % 1000), label.c_str(),
                                            t, rtt, rtt < 0 ? "TIMEOUT" : "OK");
                out.write(row, n);
            }
        }
    }
    FullDay(const FullDay&) = delete;
    FullDay& operator=(const FullDay&) = delete;
    ~FullDay() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void BM_DayReportTwentyTargets(benchmark::State& state) {
    FullDay day;
    morvane::AppState app;
    for (int t = 0; t < kTargets; ++t) {
        app.settings.targets.push_back({u"Target " + morvane::Utf8ToUtf16(std::to_string(t)), "10.0.0.1", 120});
    }
    morvane::ResultLog log;
    log.Configure(true, day.path.string());
    const morvane::WallTime evening{2024, 5, 1, 21, 0, 0, 0};
    std::string page;
    for (auto _ : state) {
        page = morvane::WriteDayReport(app, log, evening);
        benchmark::DoNotOptimize(page);
    }
    state.counters["page_bytes"] = static_cast<double>(std::filesystem::file_size(page));
    state.counters["rows"] = kTargets * 86'400.0;
}
BENCHMARK(BM_DayReportTwentyTargets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
