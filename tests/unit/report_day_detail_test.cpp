// The day's samples for the page's detail view: every sample comes back, in
// time order, whatever the day held (losses, gaps, a sleep, a clock set back,
// the extreme values), anything damaged is refused, and the data inside a
// page made from a fixture day is exactly that day's rows.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "report/day_detail.h"
#include "report/day_report.h"
#include "report/report_page.h"
#include "test_support.h"

namespace morvane {
namespace {

constexpr int32_t kSecond = 1000;
constexpr int32_t kHour = 3600 * kSecond;

// Time and RTT of each sample, as GoogleTest can compare and print them.
using Pairs = std::vector<std::pair<int32_t, int32_t>>;
Pairs Of(const std::vector<DaySample>& samples) {
    Pairs out;
    for (const DaySample& s : samples) out.emplace_back(s.ms_of_day, s.rtt_ms);
    return out;
}

Pairs InTimeOrder(std::vector<DaySample> samples) {
    std::stable_sort(samples.begin(), samples.end(),
                     [](const DaySample& a, const DaySample& b) { return a.ms_of_day < b.ms_of_day; });
    return Of(samples);
}

// Samples every `step` ms from `from` to before `to`, the rtt from `rtt(i)`.
template <class Rtt>
std::vector<DaySample> Every(int32_t from, int32_t to, int32_t step, Rtt rtt) {
    std::vector<DaySample> out;
    for (int32_t t = from, i = 0; t < to; t += step, ++i) out.push_back({t, rtt(i)});
    return out;
}

std::vector<DaySample> Then(std::vector<DaySample> a, const std::vector<DaySample>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Base64, Rfc4648VectorsAndOneSpellingOnly) {
    const std::pair<std::string, std::string> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                          {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                          {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"}};
    for (const auto& [bytes, text] : vectors) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ToBase64(bytes), text);
        std::string back;
        ASSERT_TRUE(FromBase64(text, back));
        EXPECT_EQ(back, bytes);
    }
    std::string out;
    for (const char* wrong : {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "Zg==Zg==", "Zm-v", "Zm9v\n", "=Zm9"}) {
        EXPECT_FALSE(FromBase64(wrong, out)) << wrong;
    }
}

TEST(DayDetail, EverySampleComesBackInTimeOrder) {
    const auto steady = [](int32_t i) { return 10 + i % 7; };
    // Rounds a little late, as the cycle stamps them, and now and then a lost one.
    const auto late = [](int32_t i) { return i % 11 == 0 ? -1 : 20 + i % 13; };
    std::vector<DaySample> jittered;
    for (int32_t i = 0; i < 2000; ++i) jittered.push_back({8 * kHour + i * kSecond + (i * 37) % 60, late(i)});
    std::vector<DaySample> clock_back = Then(Every(kHour + 59 * 60 * kSecond, 2 * kHour, kSecond, steady),
                                             Every(kHour, kHour + 120 * kSecond, kSecond, late));

    struct Case {
        const char* name;
        std::vector<std::vector<DaySample>> sections;
    };
    const Case cases[] = {
        {"losses and a gap of ten minutes",
         {Then(Every(0, 600 * kSecond, kSecond, late), Every(1200 * kSecond, 1800 * kSecond, kSecond, steady))}},
        {"a day cut short", {Every(0, 9 * kHour + 30 * 60 * kSecond, kSecond, steady)}},
        {"a sleep, then a new rhythm", {Then(Every(8 * kHour, 9 * kHour, kSecond, steady),
                                             Every(19 * kHour + 437, 20 * kHour, kSecond, late))}},
        {"late rounds, some past the grid's slack",
         {jittered, Every(12 * kHour + 3, 12 * kHour + 400 * kSecond, 140, late)}},
        {"the extreme values and times",
         {{{0, 0}, {1, 999'999'999}, {2, -1}, {kMsPerDay - 1, 0}}, {{kMsPerDay - 1, 999'999'999}}}},
        {"a clock set back: rows out of order and times twice", {clock_back, Every(kHour, 2 * kHour, kSecond, steady)}},
        {"targets with rows at other times, and one without any",
         {Every(0, 2 * kHour, kSecond, steady), Every(kHour, 3 * kHour, 200, late), {},
          Every(0, 2 * kHour, 7 * kSecond, late), {{5 * kHour + 1, 77}, {5 * kHour + 1, -1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const std::vector<DaySample>*> in;
        for (const auto& s : c.sections) in.push_back(&s);
        const DayDetail detail = EncodeDayDetail(in);
        ASSERT_EQ(detail.sections.size(), c.sections.size());
        for (size_t s = 0; s < c.sections.size(); ++s) {
            SCOPED_TRACE(s);
            if (c.sections[s].empty()) {
                EXPECT_TRUE(detail.sections[s].empty());
                continue;
            }
            std::vector<DaySample> back;
            ASSERT_TRUE(DecodeDayDetail(detail.timeline, detail.sections[s], back));
            EXPECT_EQ(Of(back), InTimeOrder(c.sections[s]));
        }
    }
    EXPECT_TRUE(EncodeDayDetail({}).timeline.empty());
}

// A zlib stream of `raw` in Base64, as the encoder would write it.
std::string Packed(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    out.resize(size);
    return ToBase64(out);
}

TEST(DayDetail, DamagedDataIsRefused) {
    const std::vector<DaySample> day = Every(0, 100 * kSecond, kSecond, [](int32_t i) { return i % 5 == 0 ? -1 : i; });
    const DayDetail detail = EncodeDayDetail({&day});
    std::vector<DaySample> back;
    ASSERT_TRUE(DecodeDayDetail(detail.timeline, detail.sections[0], back));

    std::string packed;
    ASSERT_TRUE(FromBase64(detail.sections[0], packed));
    const std::string cut = ToBase64(packed.substr(0, packed.size() - 3));
    // The timeline: 3 times, 1 s apart; a section must hold as many codes.
    const std::string timeline = Packed(std::string("\x01\x03\xe8\x07\x00\x00\x00", 7));
    ASSERT_TRUE(DecodeDayDetail(timeline, Packed(std::string("\x01\x03\x02\x00\x01", 5)), back));
    EXPECT_EQ(Of(back), (Pairs{{0, 0}, {2000, -1}}));
    const std::pair<const char*, std::pair<std::string, std::string>> damaged[] = {
        {"a section cut short", {detail.timeline, cut}},
        {"not Base64", {detail.timeline, detail.sections[0].substr(1)}},
        {"another section's timeline", {timeline, detail.sections[0]}},
        {"another format", {timeline, Packed(std::string("\x02\x03\x02\x00\x01", 5))}},
        {"a code too few", {timeline, Packed(std::string("\x01\x03\x02\x00", 4))}},
        {"a code too many", {timeline, Packed(std::string("\x01\x03\x02\x00\x01\x01", 6))}},
        {"a varint spelled long", {timeline, Packed(std::string("\x01\x03\x82\x00\x00\x01", 6))}},
        {"an RTT past any the log holds", {timeline, Packed(std::string("\x01\x03\x02\x00\xff\xff\xff\xff\x7f", 9))}},
        {"a time before the one before", {Packed(std::string("\x01\x02\xe8\x07\x90\x4e\x9f\x1f", 8)),
                                          Packed(std::string("\x01\x02\x02\x02", 4))}},
        {"a time past the day", {Packed(std::string("\x01\x01\xe8\x07\x80\xf0\xb2\x52", 8)),
                                 Packed(std::string("\x01\x01\x02", 3))}},
    };
    for (const auto& [name, data] : damaged) {
        EXPECT_FALSE(DecodeDayDetail(data.first, data.second, back)) << name;
    }
}

// The rows of a CSV file as this test reads them: the time of day from the
// stamp and the RTT field, for the rows of `day` with all five fields.
std::vector<DaySample> RowsOf(const std::filesystem::path& csv, const std::string& day) {
    std::ifstream in(csv, std::ios::binary);
    std::vector<DaySample> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(day + " ", 0) != 0 || std::count(line.begin(), line.end(), ',') < 4) continue;
        const int32_t ms = ((std::stoi(line.substr(11, 2)) * 60 + std::stoi(line.substr(14, 2))) * 60 +
                            std::stoi(line.substr(17, 2))) * 1000 + std::stoi(line.substr(20, 3));
        const size_t status = line.rfind(',');
        const size_t rtt = line.rfind(',', status - 1);
        rows.push_back({ms, std::stoi(line.substr(rtt + 1, status - rtt - 1))});
    }
    return rows;
}

TEST(DayDetail, AFixtureDaysPageHoldsExactlyItsRows) {
    const std::string logs = test::Fixture("report_logs").string();
    const std::vector<Target> targets = {{u"Gateway", "192.168.1.1", 100}, {u"Game, EU", "h\"1", 80}};
    const std::string html = BuildReportPage(GatherDayReport(targets, logs, "2024-05-01"));
    const std::vector<std::string> timeline = test::PageDataBlocks(html, test::kTimesOpening);
    const std::vector<std::string> sections = test::PageDataBlocks(html, test::kSamplesOpening);
    ASSERT_EQ(timeline.size(), 1u);
    // Gateway, Game, EU, then Old: a label of the files alone.
    ASSERT_EQ(sections.size(), 3u);
    const std::filesystem::path folders[] = {"Gateway", "Game, EU", "Old"};
    for (size_t i = 0; i < sections.size(); ++i) {
        SCOPED_TRACE(folders[i].string());
        std::vector<DaySample> back;
        ASSERT_TRUE(DecodeDayDetail(timeline[0], sections[i], back));
        const std::vector<DaySample> rows = RowsOf(std::filesystem::path(logs) / folders[i] / "2024-05-01.csv", "2024-05-01");
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(Of(back), InTimeOrder(rows));
    }
}

}  // namespace
}  // namespace morvane
