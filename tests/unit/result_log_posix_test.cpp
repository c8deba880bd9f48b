// The result log when writes fail, on real files: a day file that is a link to
// /dev/full (every write fails with ENOSPC), and a file-size limit that cuts a
// flush short in the middle of a row, as a disk that fills up does.
#include "log/result_log.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

const std::string kHeader = "timestamp,label,host,rtt_ms,status\n";
const std::string kDay = "2024-05-01";

CycleStamp Stamp(const std::string& day, int32_t second) {
    std::string ss = std::to_string(second);
    if (ss.size() < 2) ss.insert(ss.begin(), '0');
    return CycleStamp{day, day + " 12:00:" + ss + ".000"};
}

std::string Row(const std::string& day, int32_t second) {
    std::string ss = std::to_string(second);
    if (ss.size() < 2) ss.insert(ss.begin(), '0');
    return day + " 12:00:" + ss + ".000,t,h," + std::to_string(second) + ",OK\n";
}

void AppendSeconds(ResultLog& log, const std::string& day, int32_t from, int32_t to) {
    for (int32_t s = from; s <= to; ++s) log.Append(Stamp(day, s), u"t", "h", s);
}

void RequireDevFull() {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
}

TEST(ResultLogPosix, RowsResumeWithoutReloadOnceTheFileCanBeWrittenAgain) {
    RequireDevFull();
    struct Case {
        const char* what;
        std::string earlier;  // what the day file holds once it is writable again; empty: the link is removed
    };
    const Case cases[] = {
        {"link removed", ""},
        {"link pointed at a real file", "earlier\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const fs::path logs = temp.File("logs");
        const fs::path file = logs / "t" / (kDay + ".csv");
        fs::create_directories(file.parent_path());
        fs::create_symlink("/dev/full", file);

        ResultLog log;
        log.Configure(true, logs.string());
        AppendSeconds(log, kDay, 0, 11);  // header and tenth-row flushes fail

        fs::remove(file);
        if (!c.earlier.empty()) {
            const fs::path real = temp.path() / "real.csv";
            WriteBytes(real, c.earlier);
            fs::create_symlink(real, file);
        }
        AppendSeconds(log, kDay, 12, 13);
        log.CloseAll();
        const std::string expected = (c.earlier.empty() ? kHeader : c.earlier) + Row(kDay, 12) + Row(kDay, 13);
        EXPECT_EQ(ReadBytes(file), expected);
    }
}

TEST(ResultLogPosix, FailedDayFileDoesNotSilenceTheNextDay) {
    RequireDevFull();
    TempDir temp;
    const fs::path logs = temp.File("logs");
    const std::string day2 = "2024-05-02";
    fs::create_directories(logs / "t");
    fs::create_symlink("/dev/full", logs / "t" / (kDay + ".csv"));

    ResultLog log;
    log.Configure(true, logs.string());
    AppendSeconds(log, kDay, 0, 10);
    AppendSeconds(log, day2, 11, 11);
    log.CloseAll();
    EXPECT_EQ(ReadBytes(logs / "t" / (day2 + ".csv")), kHeader + Row(day2, 11));
}

// Caps the size of files this process writes, as a full disk would, and
// lifts the cap again on destruction. SIGXFSZ is ignored so that a write past
// the cap fails with EFBIG instead of ending the process.
struct FileSizeCap {
    rlimit saved{};
    void (*saved_handler)(int) = SIG_DFL;
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = saved;
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
};

TEST(ResultLogPosix, RowCutShortByAFullDiskIsCompletedWhenSpaceIsBack) {
    TempDir temp;
    const fs::path logs = temp.File("logs");
    const fs::path file = logs / "t" / (kDay + ".csv");
    ResultLog log;
    log.Configure(true, logs.string());
    AppendSeconds(log, kDay, 1, 10);  // header and rows 1-10 are on disk
    std::string expected = kHeader;
    for (int32_t s = 1; s <= 10; ++s) expected += Row(kDay, s);
    ASSERT_EQ(ReadBytes(file), expected);
    {
        // Room for 20 bytes more: the flush of rows 11-20 stops inside row 11.
        FileSizeCap cap(expected.size() + 20);
        AppendSeconds(log, kDay, 11, 22);  // rows 21 and 22 find the disk still full
        EXPECT_EQ(ReadBytes(file), expected + Row(kDay, 11).substr(0, 20));
    }
    AppendSeconds(log, kDay, 23, 24);
    log.CloseAll();
    // Row 11 is whole again, rows 12-22 are lost, and the rows go on below it.
    EXPECT_EQ(ReadBytes(file), expected + Row(kDay, 11) + Row(kDay, 23) + Row(kDay, 24));
}

}  // namespace
}  // namespace morvane
