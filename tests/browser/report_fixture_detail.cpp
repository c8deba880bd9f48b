// Writes two fixture days for the browser test of the day page's detail view,
// through the log and the same call as the tray command, on the second day:
// the first day's page is then a past day's, linked to the second's.
//   report_fixture_detail FOLDER -> FOLDER/logs/report-2024-05-01.html and
//                                   FOLDER/logs/report-2024-05-02.html
// Gateway and DNS answer once a second; on 2024-05-01 Gateway has one spike of
// 300 ms at 14:02:10 and one lost probe at 14:03:05. Spare, a target of the
// configuration, has no rows at all (a section without a chart).
#include <cstdio>
#include <string>

#include "log/result_log.h"
#include "report/day_report.h"
#include "state/app_state.h"

namespace {

constexpr int kSecondsPerDay = 86'400;
int At(int hour, int minute = 0, int second = 0) { return (hour * 60 + minute) * 60 + second; }

int Gateway(int day, int s) {
    if (day == 1 && s == At(14, 2, 10)) return 300;
    if (day == 1 && s == At(14, 3, 5)) return -1;
    return 10 + s % 7;  // 10-16 ms
}

// 12 and 16 ms by turns: in an even number of samples the median (nearest
// rank) is the lower one, never their mean or the upper one.
int Dns(int s) { return 12 + s % 2 * 4; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: report_fixture_detail FOLDER\n");
        return 2;
    }
    const std::string logs = std::string(argv[1]) + "/logs";
    morvane::AppState app;
    app.settings.language = morvane::Language::kEn;
    app.settings.targets = {{u"Gateway", "127.0.0.1", 120}, {u"DNS", "127.0.0.2", 60}, {u"Spare", "127.0.0.3", 80}};
    morvane::ResultLog log;
    log.Configure(true, logs);
    char day[16];
    char timestamp[32];
    for (int d = 1; d <= 2; ++d) {
        std::snprintf(day, sizeof day, "2024-05-%02d", d);
        for (int s = 0; s < kSecondsPerDay; ++s) {
            // A round a few milliseconds late now and then, as a real one is.
            std::snprintf(timestamp, sizeof timestamp, "%s %02d:%02d:%02d.%03d", day, s / 3600, s / 60 % 60, s % 60,
                          s % 3 * 5);
            const morvane::CycleStamp stamp{day, timestamp};
            log.Append(stamp, u"Gateway", "127.0.0.1", Gateway(d, s));
            log.Append(stamp, u"DNS", "127.0.0.2", Dns(s));
        }
    }
    const std::string page = morvane::WriteDayReport(app, log, morvane::WallTime{2024, 5, 2, 23, 59, 59, 0});
    log.CloseAll();
    if (page.empty()) return 1;
    std::printf("%s\n", page.c_str());
    return 0;
}
