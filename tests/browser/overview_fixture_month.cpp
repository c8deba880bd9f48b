// Writes a fixture month for the browser test of the overview: three targets,
// a row every 30 s from 2024-05-01 to 2024-05-30 21:00, as the log would have
// written them, then the pages through the same call as the tray command.
//   overview_fixture_month FOLDER  -> FOLDER/logs/<label>/2024-05-DD.csv,
//                                     FOLDER/logs/report-*.html and *.summary
// Known features: Gateway lost 2024-05-10 14:00-16:59; DNS slow 2024-05-20
// 19:00-21:59; Game, EU has no rows 2024-05-05 to 2024-05-07.
#include <cstdio>
#include <string>

#include "log/result_log.h"
#include "report/day_report.h"
#include "state/app_state.h"

namespace {

constexpr int kStep = 30;  // seconds between rows
constexpr int kToday = 30;
constexpr int kNow = 21 * 3600;  // today's rows end at 21:00
int At(int hour, int minute = 0) { return (hour * 60 + minute) * 60; }

int Gateway(int day, int s) {
    if (day == 10 && s >= At(14) && s < At(17)) return -1;
    if (s % 3600 == 600) return 40 + day;  // one slower answer an hour
    return 10 + s / kStep % 7;
}

int Dns(int day, int s) {
    if (day == 20 && s >= At(19) && s < At(22)) return 80 + s / kStep % 11;
    if (day % 4 == 2 && s >= At(2) && s < At(2, 3)) return -1;  // six lost every fourth day
    return 25 + s / kStep % 11;
}

int Game(int, int s) { return 40 + s / kStep % 5; }

struct Series {
    const char16_t* label;
    const char* host;
    int32_t warn_ms;
    int (*rtt)(int day, int second);
    int first_gap_day, last_gap_day;  // days without rows, 0 for none
};

const Series kSeries[] = {
    {u"Gateway", "127.0.0.1", 120, Gateway, 0, 0},
    {u"DNS", "127.0.0.2", 60, Dns, 0, 0},
    {u"Game, EU", "127.0.0.4", 80, Game, 5, 7},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return std::fprintf(stderr, "usage: overview_fixture_month FOLDER\n"), 2;
    morvane::AppState app;
    for (const Series& series : kSeries) app.settings.targets.push_back({series.label, series.host, series.warn_ms});
    morvane::ResultLog log;
    log.Configure(true, argv[1] + std::string("/logs"));
    char day[16];
    char timestamp[48];
    for (int d = 1; d <= kToday; ++d) {
        std::snprintf(day, sizeof day, "2024-05-%02d", d);
        for (int s = 0; s < (d == kToday ? kNow : 86'400); s += kStep) {
            std::snprintf(timestamp, sizeof timestamp, "%s %02d:%02d:%02d.%03d", day, s / 3600, s / 60 % 60, s % 60,
                          s % 7 * 3);
            for (const Series& series : kSeries) {
                if (d >= series.first_gap_day && d <= series.last_gap_day) continue;
                log.Append({day, timestamp}, series.label, series.host, series.rtt(d, s));
            }
        }
    }
    const std::string page = morvane::WriteDayReport(app, log, morvane::WallTime{2024, 5, kToday, 21, 0, 0, 0});
    log.CloseAll();
    if (page.empty()) return 1;
    std::printf("%s\n", page.c_str());
    return 0;
}
