// The day report of one log folder, made once as the tray makes it, for
// timing from outside (bench/report_vs_pandas.sh). With --columns it instead
// prints every label's day numbers and chart columns, as the page is made from
// them, so that another tool's results can be checked against them.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "log/result_log.h"
#include "platform/utf.h"
#include "report/day_report.h"
#include "report/history.h"
#include "state/app_state.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// "2024-05-01" as the wall time of 21:00 that day; false when it is no date.
bool EveningOf(const char* day, morvane::WallTime& out) {
    int y = 0, m = 0, d = 0;
    if (std::sscanf(day, "%4d-%2d-%2d", &y, &m, &d) != 3) return false;
    out = morvane::WallTime{y, m, d, 21, 0, 0, 0};
    return true;
}

// "label|host" as a target with the default threshold.
bool ParseTarget(const char* text, morvane::Target& out) {
    const char* bar = std::strchr(text, '|');
    if (bar == nullptr) return false;
    out.label = morvane::Utf8ToUtf16(std::string(text, bar));
    out.host = bar + 1;
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: report_day_driver <log_dir> <YYYY-MM-DD> [label|host ...]\n"
                 "       report_day_driver --columns <log_dir> <YYYY-MM-DD>\n");
    return 2;
}

// Per label (sorted, as the page lists labels without a target): one
// tab-separated line per number, then one per column that holds a sample.
void PrintColumns(const std::string& directory, const std::string& day) {
    morvane::ReportPage page = morvane::GatherDayReport({}, directory, day);
    for (const morvane::SummarySection& s : morvane::ReduceSections(page.sections, page.detail_timeline)) {
        const morvane::DaySummary& d = s.summary;
        std::printf("label\t%s\nsamples\t%llu\nlost\t%llu\nmin\t%d\nmedian\t%d\np95\t%d\np99\t%d\nmax\t%d\nmean\t%.6f\njitter\t%.6f\n"
                    "outage\t%llu\toutage_start_ms\t%d\toutage_end_ms\t%d\n",
                    s.label.c_str(), static_cast<unsigned long long>(d.samples), static_cast<unsigned long long>(d.lost), d.min_ms,
                    d.median_ms, d.p95_ms, d.p99_ms, d.max_ms, d.mean_ms, d.jitter_ms,
                    static_cast<unsigned long long>(d.outage_samples), d.outage_start_ms, d.outage_end_ms);
        for (size_t c = 0; c < s.columns.size(); ++c) {
            const morvane::ChartColumn& col = s.columns[c];
            if (col.answered + col.lost == 0) continue;
            std::printf("column\t%zu\t%u\t%u\t%d\t%d\t%d\n", c, col.answered, col.lost, col.min_ms, col.median_ms, col.max_ms);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    morvane::WallTime evening{};
    if (argc == 4 && std::strcmp(argv[1], "--columns") == 0) {
        if (!EveningOf(argv[3], evening)) return Usage();
        PrintColumns(argv[2], argv[3]);
        return 0;
    }
    if (argc < 3 || !EveningOf(argv[2], evening)) return Usage();

    morvane::AppState app;
    for (int i = 3; i < argc; ++i) {
        morvane::Target target;
        if (!ParseTarget(argv[i], target)) return Usage();
        app.settings.targets.push_back(target);
    }
    morvane::ResultLog log;
    log.Configure(true, argv[1]);

    const double before = CpuSeconds();
    const std::string page = morvane::WriteDayReport(app, log, evening);
    const double cpu = CpuSeconds() - before;
    if (page.empty()) {
        std::fprintf(stderr, "the page could not be written\n");
        return 1;
    }
    std::printf("page\t%s\nreport_cpu_s\t%.3f\n", page.c_str(), cpu);
    return 0;
}
