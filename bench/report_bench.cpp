// The day report of a full day: 20 targets with a row every second (86,400
// rows each, about 80 MB of CSV) read, summed up and written as the page.
// And a month of such days (about 2.4 GB, on /dev/shm when it has room): the
// first report, which makes the 29 past days' pages and summaries, and every
// later one, which reads today's files only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <sys/statvfs.h>

#include "platform/utf.h"
#include "report/day_report.h"

namespace {

constexpr int kTargets = 20;

// Writes the 20 targets' files of one day into `folder`.
void WriteDay(const std::filesystem::path& folder, const std::string& day) {
    for (int t = 0; t < kTargets; ++t) {
        const std::string label = "Target " + std::to_string(t);
        std::filesystem::create_directories(folder / label);
        std::ofstream out(folder / label / (day + ".csv"), std::ios::binary);
        out << "timestamp,label,host,rtt_ms,status\n";
        char row[96];
        uint32_t noise = 2463534242u + static_cast<uint32_t>(t);
        // One stamp per round for every target, as the program writes them:
        // each second a few ms late.
        uint32_t late = 88172645u;
        for (int s = 0; s < 86'400; ++s) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            late ^= late << 13;
            late ^= late >> 17;
            late ^= late << 5;
            const int rtt = noise % 500 == 0 ? -1 : static_cast<int>(8 + noise % 40 + (s > 68'400 ? 90 : 0));
            const int n = std::snprintf(row, sizeof row, "%s %02d:%02d:%02d.%03d,%s,10.0.0.%d,%d,%s\n", day.c_str(),
                                        s / 3600, s / 60 % 60, s % 60, static_cast<int>(late % 16), label.c_str(), t,
                                        rtt, rtt < 0 ? "TIMEOUT" : "OK");
            out.write(row, n);
        }
    }
}

// A folder of days that removes itself.
struct LogFolder {
    std::filesystem::path path;
    explicit LogFolder(const std::filesystem::path& parent) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path = parent / ("morvane-report-bench-" + std::to_string(stamp));
        std::filesystem::create_directories(path);
    }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;
    ~LogFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

struct FullDay : LogFolder {
    FullDay() : LogFolder(std::filesystem::temp_directory_path()) { WriteDay(path, "2024-05-01"); }
};

void SetTwentyTargets(morvane::AppState& app) {
    for (int t = 0; t < kTargets; ++t) {
        app.settings.targets.push_back({u"Target " + morvane::Utf8ToUtf16(std::to_string(t)), "10.0.0.1", 120});
    }
}

// 2024-05-01 to 2024-05-30, made once for the month's benchmarks. In memory
// (/dev/shm) when it has room for the 2.4 GB and some to spare, so the disk's
// speed does not enter; otherwise in the temporary folder.
const LogFolder& Month() {
    static const LogFolder month([] {
        struct statvfs shm {};
        const bool room = ::statvfs("/dev/shm", &shm) == 0 &&
                          static_cast<double>(shm.f_bavail) * static_cast<double>(shm.f_frsize) > 6e9;
        return room ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    }());
    static const bool written = [] {
        char day[16];
        for (int d = 1; d <= 30; ++d) {
            std::snprintf(day, sizeof day, "2024-05-%02d", d);
            WriteDay(month.path, day);
        }
        return true;
    }();
    (void)written;
    return month;
}

// The month's report as the tray would make it on 2024-05-30 at 21:00.
struct MonthReport {
    morvane::AppState app;
    morvane::ResultLog log;
    MonthReport() {
        SetTwentyTargets(app);
        log.Configure(true, Month().path.string());
    }
    std::string Write() { return morvane::WriteDayReport(app, log, morvane::WallTime{2024, 5, 30, 21, 0, 0, 0}); }
};

void RemovePastPages(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("report-", 0) == 0) std::filesystem::remove(entry.path());
    }
}

void BM_DayReportTwentyTargets(benchmark::State& state) {
    FullDay day;
    morvane::AppState app;
    SetTwentyTargets(app);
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

// The first report of the month: every past day read, summed up, its summary
// and page written, then today's page and the overview. Pages and summaries
// are removed before each run.
void BM_MonthFirstReport(benchmark::State& state) {
    const LogFolder& month = Month();
    MonthReport report;
    for (auto _ : state) {
        state.PauseTiming();
        RemovePastPages(month.path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(report.Write());
    }
    state.counters["rows"] = 30 * kTargets * 86'400.0;
    state.counters["on_shm"] = month.path.string().rfind("/dev/shm", 0) == 0 ? 1 : 0;
}
BENCHMARK(BM_MonthFirstReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Every later report: the past days' summaries are kept and current, so
// only today's files are read; 29 summaries are checked and the overview made.
void BM_MonthLaterReport(benchmark::State& state) {
    const LogFolder& month = Month();
    MonthReport report;
    report.Write();  // the summaries, whatever ran before
    for (auto _ : state) benchmark::DoNotOptimize(report.Write());
    const std::filesystem::path overview = month.path / "report-overview.html";
    state.counters["overview_bytes"] = static_cast<double>(std::filesystem::file_size(overview));
    state.counters["summary_bytes"] =
        static_cast<double>(std::filesystem::file_size(month.path / "report-2024-05-29.summary"));
}
BENCHMARK(BM_MonthLaterReport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
