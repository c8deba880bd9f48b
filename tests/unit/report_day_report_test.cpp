// The report from the log to the page file: rows still in the log's buffers
// are included, logging off or no rows give a page that says so, and the job
// runs one report at a time on its own thread.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "report/day_report.h"
#include "test_support.h"

namespace morvane {
namespace {

constexpr WallTime kEvening{2024, 5, 1, 21, 0, 5, 250};

struct Rig {
    test::TempDir dir;
    AppState app;
    ResultLog log;
    std::string logs = dir.File("logs");
    Rig() { app.settings.targets = {{u"Gateway", "127.0.0.1", 120}}; }
    std::string PagePath() const { return (dir.path() / "logs" / "report-2024-05-01.html").string(); }
};

TEST(WriteDayReport, IncludesRowsStillInTheLogsBuffer) {
    Rig rig;
    rig.log.Configure(true, rig.logs);
    // Fewer than ten rows: all of them wait in the buffer.
    rig.log.Append({"2024-05-01", "2024-05-01 20:59:58.000"}, u"Gateway", "127.0.0.1", 12);
    rig.log.Append({"2024-05-01", "2024-05-01 20:59:59.000"}, u"Gateway", "127.0.0.1", -1);
    rig.log.Append({"2024-05-01", "2024-05-01 21:00:00.000"}, u"Gateway", "127.0.0.1", 14);
    const std::string path = WriteDayReport(rig.app, rig.log, kEvening);
    EXPECT_EQ(path, rig.PagePath());
    const std::string html = test::ReadBytes(rig.PagePath());
    EXPECT_NE(html.find("data-stat=\"samples\">3<"), std::string::npos) << html.substr(0, 3000);
    EXPECT_NE(html.find("data-stat=\"lost\">1 (33.33 %)<"), std::string::npos);
    EXPECT_NE(html.find("<span id=\"generated\">2024-05-01 21:00:05</span>"), std::string::npos);
    EXPECT_EQ(html.find("id=\"no-rows\""), std::string::npos);
    // The log goes on appending to the same file afterwards.
    rig.log.Append({"2024-05-01", "2024-05-01 21:00:01.000"}, u"Gateway", "127.0.0.1", 15);
    rig.log.CloseAll();
    EXPECT_EQ(test::ReadBytes(rig.dir.path() / "logs" / "Gateway" / "2024-05-01.csv"),
              "timestamp,label,host,rtt_ms,status\n"
              "2024-05-01 20:59:58.000,Gateway,127.0.0.1,12,OK\n"
              "2024-05-01 20:59:59.000,Gateway,127.0.0.1,-1,TIMEOUT\n"
              "2024-05-01 21:00:00.000,Gateway,127.0.0.1,14,OK\n"
              "2024-05-01 21:00:01.000,Gateway,127.0.0.1,15,OK\n");
}

TEST(WriteDayReport, LoggingOffGivesAPageThatSaysSo) {
    Rig rig;
    rig.log.Configure(false, rig.logs);  // the folder is not even created
    EXPECT_EQ(WriteDayReport(rig.app, rig.log, kEvening), rig.PagePath());
    const std::string html = test::ReadBytes(rig.PagePath());
    EXPECT_NE(html.find("id=\"logging-off\""), std::string::npos);
    EXPECT_NE(html.find("id=\"no-rows\""), std::string::npos);
    EXPECT_NE(html.find("<h2>Gateway<span class=\"host\">127.0.0.1</span>"), std::string::npos);
}

TEST(ReportJob, OneReportAtATimeThenTheNext) {
    Rig rig;
    rig.log.Configure(true, rig.logs);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<std::string> opened;
    int calls = 0;
    ReportJob job(rig.app, rig.log, [] { return kEvening; },
                  [&](const std::string& path) {
                      if (++calls == 1) {
                          opened.set_value(path);
                          released.wait();
                      }
                  });
    ASSERT_TRUE(job.Start());
    EXPECT_EQ(opened.get_future().get(), rig.PagePath());
    EXPECT_TRUE(std::filesystem::exists(rig.PagePath()));  // written before it is opened
    EXPECT_TRUE(job.busy.load());
    EXPECT_FALSE(job.Start());  // still busy with the first
    release.set_value();
    job.Join();
    EXPECT_FALSE(job.busy.load());
    ASSERT_TRUE(job.Start());
    job.Join();
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace morvane
