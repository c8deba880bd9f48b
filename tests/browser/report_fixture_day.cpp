// Writes a fixture day for the browser test of the day report and the page
// made from it: three targets at one row a second, with outages, spikes and
// a slow evening, as the log would have written them, then the page through
// the same call as the tray command.
//   report_fixture_day FOLDER   -> FOLDER/logs/<label>/2024-05-01.csv and
//                                  FOLDER/logs/report-2024-05-01.html
#include <cstdio>
#include <string>

#include "log/result_log.h"
#include "report/day_report.h"
#include "state/app_state.h"

namespace {

constexpr int kSecondsPerDay = 86'400;
int At(int hour, int minute = 0, int second = 0) { return (hour * 60 + minute) * 60 + second; }

// Gateway: 10-16 ms; lost 18:00:00-18:09:59; slow 19:00-22:00 at 150-156 ms;
// spikes of 900 ms at 03:00 and 1500 ms at 09:30.
int Gateway(int s) {
    if (s >= At(18) && s < At(18, 10)) return -1;
    if (s == At(3)) return 900;
    if (s == At(9, 30)) return 1500;
    if (s >= At(19) && s < At(22)) return 150 + s % 7;
    return 10 + s % 7;
}

// DNS: 25-35 ms; 30 s lost every four hours from 02:00; 70-80 ms 20:00-23:00.
int Dns(int s) {
    if (s % At(4) >= At(2) && s % At(4) < At(2, 0, 30)) return -1;
    if (s >= At(20) && s < At(23)) return 70 + s % 11;
    return 25 + s % 11;
}

// Game, EU: 40-44 ms; lost 12:00-12:30.
int Game(int s) {
    if (s >= At(12) && s < At(12, 30)) return -1;
    return 40 + s % 5;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: report_fixture_day FOLDER\n");
        return 2;
    }
    const std::string logs = std::string(argv[1]) + "/logs";
    morvane::AppState app;
    app.settings.targets = {{u"Gateway", "127.0.0.1", 120}, {u"DNS", "127.0.0.2", 60}, {u"Game, EU", "127.0.0.4", 80}};
    morvane::ResultLog log;
    log.Configure(true, logs);
    char timestamp[32];
    for (int s = 0; s < kSecondsPerDay; ++s) {
        std::snprintf(timestamp, sizeof timestamp, "2024-05-01 %02d:%02d:%02d.%03d", s / 3600, s / 60 % 60, s % 60,
                      s % 3 * 5);
        const morvane::CycleStamp stamp{"2024-05-01", timestamp};
        log.Append(stamp, u"Gateway", "127.0.0.1", Gateway(s));
        log.Append(stamp, u"DNS", "127.0.0.2", Dns(s));
        log.Append(stamp, u"Game, EU", "127.0.0.4", Game(s));
    }
    // The page while the rows are still open in the log, as from the tray.
    const std::string page = morvane::WriteDayReport(app, log, morvane::WallTime{2024, 5, 1, 23, 59, 59, 0});
    log.CloseAll();
    if (page.empty()) return 1;
    std::printf("%s\n", page.c_str());
    return 0;
}
