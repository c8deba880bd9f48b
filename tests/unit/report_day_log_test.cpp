// Reading day files back: which lines are rows, how quoted fields come out,
// and that a stream of any size and shape is read in bounded memory.
#include <gtest/gtest.h>

#include <string>

#include "report/day_log.h"

namespace morvane {
namespace {

constexpr const char* kDay = "2024-05-01";

struct RowCase {
    const char* line;
    RowKind kind;
    int32_t ms_of_day;
    const char* label;
    const char* host;
    int32_t rtt_ms;
};

TEST(ParseLogRow, TellsRowsFromEverythingElse) {
    const RowCase cases[] = {
        {"2024-05-01 12:34:56.789,Gateway,192.168.1.1,17,OK", RowKind::kRow, 45'296'789, "Gateway", "192.168.1.1", 17},
        {"2024-05-01 00:00:00.000,a,b,-1,TIMEOUT", RowKind::kRow, 0, "a", "b", -1},
        {"2024-05-01 23:59:60.500,a,b,0,OK", RowKind::kRow, kMsPerDay - 1, "a", "b", 0},  // leap second
        {"2024-05-01 01:00:00.000,\"Game, EU\",\"h\"\"1\",5,OK", RowKind::kRow, 3'600'000, "Game, EU", "h\"1", 5},
        {"2024-05-01 01:00:00.000,\"\",,5,OK\r", RowKind::kRow, 3'600'000, "", "", 5},
        {"timestamp,label,host,rtt_ms,status", RowKind::kHeader, 0, "", "", 0},
        {"timestamp,label,host,rtt_ms,status\r", RowKind::kHeader, 0, "", "", 0},
        {"", RowKind::kBlank, 0, "", "", 0},
        {"time,value", RowKind::kUnreadable, 0, "", "", 0},                                 // foreign header
        {"2024-04-30 12:00:00.000,a,b,5,OK", RowKind::kUnreadable, 0, "", "", 0},            // another day
        {"2024-05-01 12:00:0", RowKind::kUnreadable, 0, "", "", 0},                          // torn
        {"2024-05-01 12:00:00.000,\"Game, EU,h,5,OK", RowKind::kUnreadable, 0, "", "", 0},   // quote never closed
        {"2024-05-01 12:00:00.000,\"a\"x,h,5,OK", RowKind::kUnreadable, 0, "", "", 0},       // text after a quote
        {"2024-05-01 12:00:00.000,Game, EU,h,5,OK", RowKind::kUnreadable, 0, "", "", 0},     // six fields
        {"2024-05-01 12:00:00.000,a,h,5,", RowKind::kUnreadable, 0, "", "", 0},              // empty status
        {"2024-05-01 12:00:00.000,a,h,5,TIMEOUT", RowKind::kUnreadable, 0, "", "", 0},       // status disagrees
        {"2024-05-01 12:00:00.000,a,h,-1,OK", RowKind::kUnreadable, 0, "", "", 0},
        {"2024-05-01 12:00:00.000,a,h,5x,OK", RowKind::kUnreadable, 0, "", "", 0},
        {"2024-05-01 12:00:00.000,a,h,1234567890,OK", RowKind::kUnreadable, 0, "", "", 0},   // no int32 overflow
        {"2024-05-01 24:00:00.000,a,h,5,OK", RowKind::kUnreadable, 0, "", "", 0},
        {"2024-05-01 12:6x:00.000,a,h,5,OK", RowKind::kUnreadable, 0, "", "", 0},
        {"2024-05-01T12:00:00.000,a,h,5,OK", RowKind::kUnreadable, 0, "", "", 0},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.line);
        RowView row;
        std::string scratch;
        ASSERT_EQ(ParseLogRow(c.line, kDay, row, scratch), c.kind);
        if (c.kind != RowKind::kRow) continue;
        EXPECT_EQ(row.ms_of_day, c.ms_of_day);
        EXPECT_EQ(row.label, c.label);
        EXPECT_EQ(row.host, c.host);
        EXPECT_EQ(row.rtt_ms, c.rtt_ms);
    }
}

constexpr const char* kText =
    "timestamp,label,host,rtt_ms,status\n"
    "2024-05-01 00:00:01.000,A,h,1,OK\n"
    "garbage\n"
    "2024-05-01 00:00:02.000,\"B, b\",h,2,OK\n"
    "2024-05-01 00:00:03.000,A,h2,-1,TIMEOUT\n"
    "\n"
    "2024-05-01 00:00:04.000,A,h,4,OK";  // no line end at the very end

// One series per label column and host (labels may log alike), rows in file order.
void ExpectTextGathered(const DayRows& rows) {
    ASSERT_EQ(rows.series.size(), 3u);
    EXPECT_EQ(rows.skipped, 1u);
    EXPECT_EQ(rows.series[0].label, "A");
    EXPECT_EQ(rows.series[0].host, "h");
    ASSERT_EQ(rows.series[0].samples.size(), 2u);
    EXPECT_EQ(rows.series[0].samples[0].ms_of_day, 1000);
    EXPECT_EQ(rows.series[0].samples[1].rtt_ms, 4);
    EXPECT_EQ(rows.series[1].label, "B, b");
    ASSERT_EQ(rows.series[1].samples.size(), 1u);
    EXPECT_EQ(rows.series[2].label, "A");
    EXPECT_EQ(rows.series[2].host, "h2");
    ASSERT_EQ(rows.series[2].samples.size(), 1u);
    EXPECT_EQ(rows.series[2].samples[0].rtt_ms, -1);
}

TEST(DayFileReader, GathersRowsPerLabelWhateverTheChunks) {
    for (const size_t chunk : {size_t{1}, size_t{7}, size_t{1000}}) {
        SCOPED_TRACE(chunk);
        DayRows rows;
        rows.day = kDay;
        DayFileReader reader(rows);
        const std::string text = kText;
        for (size_t at = 0; at < text.size(); at += chunk) reader.Feed(std::string_view(text).substr(at, chunk));
        reader.Finish();
        ExpectTextGathered(rows);
    }
}

// A byte-order mark is taken off the file's first line only.
TEST(DayFileReader, ByteOrderMarkAtTheStartOfTheFile) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string header = "timestamp,label,host,rtt_ms,status\n";
    const std::string row = "2024-05-01 00:00:01.000,A,h,1,OK\n";
    const struct {
        std::string text;
        uint64_t skipped;
        size_t samples;
    } cases[] = {
        {bom + header + row, 0, 1},
        {bom + row + row, 0, 2},
        {header + bom + row, 1, 0},
    };
    for (const auto& c : cases) {
        for (const size_t chunk : {size_t{1}, size_t{1000}}) {
            SCOPED_TRACE(testing::Message() << c.text << " in chunks of " << chunk);
            DayRows rows;
            rows.day = kDay;
            DayFileReader reader(rows);
            for (size_t at = 0; at < c.text.size(); at += chunk) reader.Feed(std::string_view(c.text).substr(at, chunk));
            reader.Finish();
            EXPECT_EQ(rows.skipped, c.skipped);
            EXPECT_EQ(rows.series.empty() ? 0 : rows.series[0].samples.size(), c.samples);
        }
    }
}

TEST(DayFileReader, DropsOverlongLinesWithoutKeepingThem) {
    DayRows rows;
    rows.day = kDay;
    DayFileReader reader(rows);
    // 16 MB in 64 KB chunks: two lines of garbage far past the bound, then a
    // good row, then a line just under the bound and a last overlong line
    // with no line end.
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 128; ++i) reader.Feed(chunk);
    reader.Feed("\n");
    for (int i = 0; i < 128; ++i) reader.Feed(chunk);
    reader.Feed("\n2024-05-01 00:00:01.000,A,h,1,OK\n");
    reader.Feed(std::string(kMaxRowBytes - 1, 'y') + "\n");
    for (int i = 0; i < 2; ++i) reader.Feed(chunk);
    EXPECT_LE(reader.partial.capacity(), 2 * kMaxRowBytes);
    reader.Finish();
    EXPECT_EQ(rows.skipped, 4u);
    ASSERT_EQ(rows.series.size(), 1u);
    EXPECT_EQ(rows.series[0].samples.size(), 1u);
}

}  // namespace
}  // namespace morvane
