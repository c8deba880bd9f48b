// Gathering a day's rows, writing the page, and the report's thread.
#include "report/day_report.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "config/config_file.h"
#include "log/log_file.h"
#include "platform/file_io.h"
#include "platform/utf.h"
#include "report/day_files.h"
#include "report/day_stats.h"
#include "report/history.h"

namespace morvane {

std::string DayOf(const WallTime& t) {
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", t.year, t.month, t.day);
    return day;
}

ReportPage GatherDayReport(const std::vector<Target>& targets, const std::string& directory, const std::string& day) {
    DayRows rows;
    rows.day = day;
    const std::string file_name = day + ".csv";
    uint64_t unreadable_files = 0;
    // Every folder is read, and rows are sorted out by their label column:
    // folders may be shared (labels differing in case on Windows, labels that
    // sanitize alike), and a shortened folder name is no label.
    for (const std::string& folder : FoldersWithFile(directory, file_name)) {
        DayFileReader reader(rows);
        if (StreamDayFile(LogPath{directory, folder, file_name}, [&reader](std::string_view chunk) { reader.Feed(chunk); })) {
            reader.Finish();
        } else {
            // The rows read so far stand; the rest of the file is missing from
            // the day, which the page says rather than showing a shorter day.
            ++unreadable_files;
        }
    }

    ReportPage page;
    page.day = day;
    page.skipped = rows.skipped;
    page.unreadable_files = unreadable_files;
    std::vector<bool> taken(rows.series.size(), false);
    std::unordered_map<std::string, bool> shown;
    for (const Target& target : targets) {
        // Labels that sanitize alike log under one label column; the host tells
        // them apart. Of two targets alike in both, the first shows their rows.
        const std::string key = SeriesKey(SanitizeLabel(Utf16ToUtf8(target.label)), target.host);
        if (!shown.emplace(key, true).second) continue;
        ReportSection section{Utf16ToUtf8(target.label), target.host, target.warn_ms, true, {}};
        const auto found = rows.index.find(key);
        if (found != rows.index.end()) {
            section.samples = std::move(rows.series[found->second].samples);
            taken[found->second] = true;
        }
        page.sections.push_back(std::move(section));
    }
    // Labels without a target, and the rows of a target's earlier host.
    std::vector<size_t> others;
    for (size_t i = 0; i < rows.series.size(); ++i) {
        if (!taken[i]) others.push_back(i);
    }
    std::sort(others.begin(), others.end(), [&rows](size_t a, size_t b) {
        const LabelSeries& x = rows.series[a];
        const LabelSeries& y = rows.series[b];
        return x.label != y.label ? x.label < y.label : x.host < y.host;
    });
    for (const size_t i : others) {
        LabelSeries& series = rows.series[i];
        // Without a target there is no threshold of its own: the default one.
        page.sections.push_back(
            ReportSection{series.label, series.host, kDefaultWarnMs, false, std::move(series.samples)});
    }
    // Samples stay in file order: a clock set back makes time of day no order.
    return page;
}

std::string WriteDayReport(AppState& app, ResultLog& log, const WallTime& now) {
    std::vector<Target> targets;
    Language language = Language::kZh;
    {
        std::lock_guard<std::mutex> lock(app.mutex);
        targets = app.settings.targets;
        language = app.settings.language;
    }
    // Never both locks at once, so the order between them cannot matter.
    bool logging = false;
    std::string directory;
    log.Flush(logging, directory);
    if (directory.empty()) return {};

    const std::string day = DayOf(now);
    ReportPage page = GatherDayReport(targets, directory, day);
    page.logging = logging;
    page.language = language;
    char generated[32];
    std::snprintf(generated, sizeof generated, "%s %02d:%02d:%02d", day.c_str(), now.hour, now.minute, now.second);
    page.generated = generated;

    CreateLogDirectories(LogPath{directory, {}, {}});
    return WriteReports(targets, directory, std::move(page));
}

ReportJob::ReportJob(AppState& state, ResultLog& result_log, std::function<WallTime()> now,
                     std::function<void(const std::string&)> open)
    : app(state), log(result_log), wall_now(std::move(now)), open_page(std::move(open)) {}

ReportJob::~ReportJob() { Join(); }

bool ReportJob::Start() {
    if (busy.load()) return false;
    Join();  // the previous report has finished; collect its thread
    busy.store(true);
    try {
        thread = std::thread([this] {
            LowerThreadPriority();
            const std::string path = WriteDayReport(app, log, wall_now());
            if (!path.empty() && open_page) open_page(path);
            busy.store(false);
        });
    } catch (const std::system_error&) {
        busy.store(false);
        return false;
    }
    return true;
}

void ReportJob::Join() {
    if (thread.joinable()) thread.join();
}

}  // namespace morvane
