// The day report from start to finish: the log's buffered rows flushed, the
// day's files read, the page written beside them as
// <log_dir>/report-YYYY-MM-DD.html, and the job that does all this on a
// thread of its own, so that neither the panel nor the monitor cycle waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "log/result_log.h"
#include "platform/wall_clock.h"
#include "report/report_page.h"
#include "state/app_state.h"

namespace morvane {

// "2024-05-01" of a wall time.
std::string DayOf(const WallTime& t);

// The page's content for `day`, read from the files in `directory`: one
// section per target in order (targets whose labels log under the same
// label column share one), then every other label of that day's files.
ReportPage GatherDayReport(const std::vector<Target>& targets, const std::string& directory, const std::string& day);

// Writes the report of the day of `now` for the configuration in force, with
// the pages of past days that need one and the overview (history.h), and
// returns today's page's path, or an empty string when it could not be written.
// Takes AppState.mutex and then, after releasing it, the log's lock.
std::string WriteDayReport(AppState& app, ResultLog& log, const WallTime& now);

// One report at a time on its own thread; Start and Join are for the window
// thread (and the shutdown after it). The thread is always joined.
struct ReportJob {
    AppState& app;
    ResultLog& log;
    std::function<WallTime()> wall_now;
    std::function<void(const std::string& page_path)> open_page;  // after the page is written; may be empty
    std::atomic<bool> busy{false};
    std::thread thread;

    ReportJob(AppState& state, ResultLog& result_log, std::function<WallTime()> now,
              std::function<void(const std::string&)> open);
    ~ReportJob();
    ReportJob(const ReportJob&) = delete;
    ReportJob& operator=(const ReportJob&) = delete;

    // Starts a report unless one is still being made; returns whether it started.
    bool Start();
    void Join();
};

}  // namespace morvane
