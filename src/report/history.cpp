// Past days' pages from their summaries, today's page, and the overview.
#include "report/history.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "config/config_file.h"
#include "platform/civil_day.h"
#include "platform/file_io.h"
#include "platform/utf.h"
#include "report/day_detail.h"
#include "report/day_files.h"
#include "report/day_log.h"
#include "report/day_report.h"
#include "report/overview_page.h"

namespace morvane {

namespace {

// Brings the report pages of a span of days up to date and builds the overview across them.
// WriteReports drives it: for each past day with files it compares the kept summary with the
// files' present stamps and the target key, reads the day again where they differ, and rewrites
// the page when its content, links or language are out of date. Today's page is written on each
// run from the rows handed in. Both paths end in SummarySection lists, one per day, which
// MakeOverview lines up by label and host.
std::string PagePath(const std::string& directory, const std::string& day) {
    return JoinPath(directory, "report-" + day + ".html");
}

// The files of a day as they are now, sorted by folder; false when one of them
// could not be looked at (it is read anyway, but its summary is not kept).
bool StampDayFiles(const std::string& directory, const std::vector<std::string>& folders, const std::string& day,
                   std::vector<SummaryFileStamp>& stamps) {
    bool all = true;
    for (const std::string& folder : folders) {
        FileStamp stamp;
        // The call stands left of `&& all` so that it still runs after an earlier failure; the
        // other way round the remaining files would get empty stamps.
        all = StatLogFile(LogPath{directory, folder, day + ".csv"}, stamp) && all;
        stamps.push_back({folder, stamp.size, stamp.write_time});
    }
    return all;
}

ReportPage PageFromSummary(const DaySummaryFile& kept, Language language) {
    ReportPage page;
    page.day = kept.day;
    page.detail_timeline = kept.detail_timeline;
    page.language = language;
    page.skipped = kept.skipped;
    for (const SummarySection& s : kept.sections) {
        ReportSection section{s.label, s.host, s.warn_ms, s.configured, {}};
        section.reduced = true;
        section.summary = s.summary;
        section.columns = s.columns;
        section.detail = s.detail;
        page.sections.push_back(std::move(section));
    }
    return page;
}

// The route check pages of `day` in the log folder; `newest` is raised to the
// latest of their write times.
std::vector<std::string> RoutePagesOf(const std::string& directory, const std::string& day, int64_t& newest) {
    std::vector<std::string> pages = FilesNamed(directory, "route-" + day + "-", ".html");
    for (const std::string& name : pages) {
        FileStamp stamp;
        // A page that cannot be looked at stays in the list; it just has no say in `newest`.
        if (StatLogFile(LogPath{directory, {}, name}, stamp)) newest = std::max(newest, stamp.write_time);
    }
    return pages;
}

// The overview needs a day's numbers and hours only: its columns and samples go.
void KeepForOverview(std::vector<SummarySection>& sections) {
    for (SummarySection& s : sections) {
        std::vector<ChartColumn>().swap(s.columns);
        std::string().swap(s.detail);
    }
}

}  // namespace

std::string AddDays(const std::string& day, int32_t delta) {
    // A day that does not parse gives an empty string, which WriteReports treats as a day without
    // files.
    const std::optional<CivilDay> parsed = ParseCivilDay(day);
    return parsed ? CivilDayText(*parsed + delta) : std::string();
}

std::string TargetsKey(const std::vector<Target>& targets) {
    std::string key;
    for (const Target& t : targets) {
        // The separators keep neighbouring fields apart: labels and hosts "a", "bc" and "ab", "c"
        // would otherwise give the same key. The order of targets and their thresholds count too,
        // so changing either makes the kept summaries be made again.
        key += Utf16ToUtf8(t.label) + '\x1f' + t.host + '\x1f' + std::to_string(t.warn_ms) + '\x1e';
    }
    return key;
}

// `days` runs from oldest to newest with today last; `by_day` and `linked` must have an entry for
// each of its days.
OverviewPage MakeOverview(const std::vector<std::string>& days, const std::vector<std::vector<SummarySection>>& by_day,
                          const std::vector<bool>& linked, const std::string& generated, Language language) {
    OverviewPage overview;
    overview.generated = generated;
    overview.language = language;
    if (days.empty()) return overview;
    const size_t today = days.size() - 1;
    // Pointers into `by_day`, which stays unchanged while they are in use.
    std::vector<const SummarySection*> heads;
    std::unordered_set<std::string> seen;
    for (const SummarySection& s : by_day[today]) {
        // Today's sections lead in the order of today's page, the first of equal label and host
        // winning.
        if (seen.insert(SeriesKey(s.label, s.host)).second) heads.push_back(&s);
    }
    std::vector<const SummarySection*> others;
    for (size_t d = 0; d < today; ++d) {
        for (const SummarySection& s : by_day[d]) {
            // Series found in past days but not today. The scan starts at the oldest day, so the
            // threshold and configured flag shown are those of the series' earliest appearance.
            if (seen.insert(SeriesKey(s.label, s.host)).second) others.push_back(&s);
        }
    }
    std::sort(others.begin(), others.end(), [](const SummarySection* a, const SummarySection* b) {
        return a->label != b->label ? a->label < b->label : a->host < b->host;
    });
    heads.insert(heads.end(), others.begin(), others.end());
    for (const SummarySection* head : heads) {
        OverviewTarget target{head->label, head->host, head->warn_ms, head->configured, {}};
        for (size_t d = 0; d < days.size(); ++d) {
            // A day without this series keeps the default summary and hours, so each target has
            // one row per day.
            OverviewDay row{days[d], linked[d], {}, {}};
            for (const SummarySection& s : by_day[d]) {
                if (s.label != head->label || s.host != head->host) continue;
                row.summary = s.summary;
                row.hours = s.hours;
                break;
            }
            target.days.push_back(std::move(row));
        }
        overview.targets.push_back(std::move(target));
    }
    return overview;
}

std::vector<SummarySection> ReduceSections(std::vector<ReportSection>& sections, std::string& detail_timeline) {
    std::vector<SummarySection> out;
    out.reserve(sections.size());
    // The samples of the sections not yet reduced, for the detail view; those
    // reduced before keep the detail they came with.
    std::vector<const std::vector<DaySample>*> samples;
    bool any = false;
    for (const ReportSection& section : sections) {
        samples.push_back(&section.samples);
        any = any || (!section.reduced && !section.samples.empty());
    }
    if (any) {
        DayDetail detail = EncodeDayDetail(samples);
        detail_timeline = std::move(detail.timeline);
        for (size_t i = 0; i < sections.size(); ++i) {
            if (!sections[i].reduced) sections[i].detail = std::move(detail.sections[i]);
        }
    }
    for (ReportSection& section : sections) {
        SummarySection s{section.label, section.host, section.warn_ms, section.configured, {}, {}, {}};
        if (!section.reduced) {
            section.reduced = true;
            if (!section.samples.empty()) {
                section.summary = SummarizeDay(section.samples, section.warn_ms);
                section.columns = ReduceToColumns(section.samples, kChartColumns);
                s.hours = SummarizeHours(section.samples);
            }
            std::vector<DaySample>().swap(section.samples);
        }
        s.summary = section.summary;
        s.columns = section.columns;
        s.detail = section.detail;
        out.push_back(std::move(s));
    }
    return out;
}

std::string WriteReports(const std::vector<Target>& targets, const std::string& directory, ReportPage today) {
    const std::string key = TargetsKey(targets);
    std::vector<std::string> days;
    std::vector<bool> linked;
    std::vector<std::vector<std::string>> folders;
    for (int32_t i = kHistoryDays - 1; i >= 0; --i) {
        days.push_back(i == 0 ? today.day : AddDays(today.day, -i));
        folders.push_back(days.back().empty() ? std::vector<std::string>()
                                              : FoldersWithFile(directory, days.back() + ".csv"));
        linked.push_back(i == 0 || !folders.back().empty());  // today's page is always written
    }
    std::vector<std::vector<SummarySection>> by_day(days.size());

    std::string prev;  // the last day before the current one that has a page
    for (size_t d = 0; d + 1 < days.size(); ++d) {
        if (!linked[d]) continue;
        const std::string& day = days[d];
        std::string next;
        for (size_t n = d + 1; n < days.size() && next.empty(); ++n) {
            if (linked[n]) next = days[n];
        }
        std::vector<SummaryFileStamp> stamps;
        bool keep = StampDayFiles(directory, folders[d], day, stamps);
        const std::string summary_path = JoinPath(directory, "report-" + day + ".summary");
        const std::string samples_path = JoinPath(directory, "report-" + day + ".samples");
        DaySummaryFile kept;
        const FileRead read = ReadWholeFile(summary_path);
        bool valid = read.status == ReadStatus::kOk && DecodeDaySummary(read.bytes, kept) && kept.day == day &&
                     kept.targets == key && kept.files == stamps;
        int64_t newest = 0;
        for (const SummaryFileStamp& s : stamps) newest = std::max(newest, s.write_time);
        // A route check of that day written after its page makes the page out of date too.
        const std::vector<std::string> routes = RoutePagesOf(directory, day, newest);
        FileStamp page_stamp;
        const bool page_current = StatLogFile(LogPath{directory, {}, "report-" + day + ".html"}, page_stamp) &&
                                  page_stamp.write_time >= newest;
        const std::string language(LanguageTag(today.language));
        const bool write_page = !valid || !page_current || kept.page_prev != prev || kept.page_next != next ||
                                kept.page_language != language;
        // A page written again from its summary needs the day's samples too:
        // without them just as they were kept, the day is read again.
        if (valid && write_page) {
            const FileRead samples = ReadWholeFile(samples_path);
            valid = samples.status == ReadStatus::kOk && DecodeDaySamples(samples.bytes, kept);
        }
        uint64_t unreadable = 0;
        if (!valid) {
            ReportPage past = GatherDayReport(targets, directory, day);
            unreadable = past.unreadable_files;
            // A day that could not be read in full is shown, never kept.
            keep = keep && unreadable == 0;
            kept = DaySummaryFile{day, key, stamps, past.skipped, {}, {}, {}, {}, {}};
            kept.sections = ReduceSections(past.sections, kept.detail_timeline);
        }
        if (write_page) {
            ReportPage page = PageFromSummary(kept, today.language);
            page.generated = today.generated;
            page.unreadable_files = unreadable;
            page.prev_day = prev;
            page.next_day = next;
            page.route_pages = routes;
            SaveFileContents(PagePath(directory, day), BuildReportPage(page));
            kept.page_prev = prev;
            kept.page_next = next;
            kept.page_language = language;
            // The samples first: a summary is never left naming samples not there.
            if (keep && SaveFileContents(samples_path, EncodeDaySamples(kept))) {
                SaveFileContents(summary_path, EncodeDaySummary(kept));
            }
        }
        KeepForOverview(kept.sections);
        by_day[d] = std::move(kept.sections);
        prev = day;
    }

    today.prev_day = prev;
    int64_t unused = 0;
    today.route_pages = RoutePagesOf(directory, today.day, unused);
    by_day.back() = ReduceSections(today.sections, today.detail_timeline);
    const std::string path = PagePath(directory, today.day);
    const bool written = SaveFileContents(path, BuildReportPage(today));
    KeepForOverview(by_day.back());
    SaveFileContents(JoinPath(directory, "report-overview.html"),
                     BuildOverviewPage(MakeOverview(days, by_day, linked, today.generated, today.language)));
    return written ? path : std::string();
}

}  // namespace morvane
