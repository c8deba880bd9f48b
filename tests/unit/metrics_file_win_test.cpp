// The .prom file through the real file calls: written whole under a name with
// Chinese characters, no temporary left, a reader that holds the file without
// sharing deletion keeping the old text whole, and the file removed at the end,
// or, while such a reader holds it then, left saying that the program ended.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "metrics/metrics_file_win.h"
#include "metrics/metrics_text.h"
#include "test_support.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

MetricsSnapshot Round(int64_t end_ms) {
    MetricsSnapshot s;
    s.version = "1.2.0";
    s.interval_ms = 1000;
    s.last_round_end_ms = end_ms;
    return s;
}

TEST(MetricsFileWin, ReplacedWholeNeverRewrittenWhileAReaderHoldsIt) {
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / std::filesystem::path(u8"指标.prom");
    const std::filesystem::path temporary = dir.path() / std::filesystem::path(u8"指标.prom.tmp");
    const std::u8string utf8 = file.u8string();
    const std::string path(utf8.begin(), utf8.end());
    const MetricsFileOps ops = SystemMetricsFileOps();
    MetricsFileState state;
    const Clock::time_point t0 = Clock::now();

    const MetricsSnapshot first = Round(1000);
    ASSERT_TRUE(StepMetricsFile(state, path, &first, t0, ops));
    EXPECT_EQ(test::ReadBytes(file), RenderMetricsText(first));
    EXPECT_FALSE(std::filesystem::exists(temporary));

    // A reader that does not share deletion: the file cannot be replaced.
    HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const MetricsSnapshot second = Round(2000);
    EXPECT_FALSE(StepMetricsFile(state, path, &second, t0 + seconds(10), ops));
    CloseHandle(reader);
    EXPECT_EQ(test::ReadBytes(file), RenderMetricsText(first));
    EXPECT_FALSE(std::filesystem::exists(temporary));

    EXPECT_TRUE(StepMetricsFile(state, path, &second, t0 + seconds(20), ops));
    EXPECT_EQ(test::ReadBytes(file), RenderMetricsText(second));

    EndMetricsFile(state, ops);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A collector that holds the file without sharing deletion when the program
// ends: the file cannot go, and is left with no numbers in it.
TEST(MetricsFileWin, AFileHeldAtTheEndIsLeftSayingTheProgramEnded) {
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / std::filesystem::path(u8"指标.prom");
    const std::u8string utf8 = file.u8string();
    const std::string path(utf8.begin(), utf8.end());
    const MetricsFileOps ops = SystemMetricsFileOps();
    MetricsFileState state;
    const MetricsSnapshot round = Round(1000);
    ASSERT_TRUE(StepMetricsFile(state, path, &round, Clock::now(), ops));

    // FILE_SHARE_READ | FILE_SHARE_WRITE (0x1 | 0x2) without FILE_SHARE_DELETE:
    // what a reader that never thought of deletion asks for.
    HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, 0x1 | 0x2, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EndMetricsFile(state, ops);
    CloseHandle(reader);
    EXPECT_EQ(test::ReadBytes(file), std::string(kEndedMetricsText));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / std::filesystem::path(u8"指标.prom.tmp")));
}

}  // namespace
}  // namespace morvane
