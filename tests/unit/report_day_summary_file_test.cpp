// The kept numbers of a past day: they come back exactly as written, and a
// file that is cut short, damaged anywhere, or of another version is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "report/day_summary_file.h"

// The largest single allocation while counting is on: the whole program's
// operator new passes through here.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_largest{0};
}  // namespace

// GCC, inlining these, takes the free of a block from this new for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
    if (g_counting.load() && size > g_largest.load()) g_largest.store(size);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace morvane {
namespace {

DaySummaryFile Sample() {
    DaySummaryFile f;
    f.day = "2024-05-01";
    f.targets = "Gateway\x1f" "127.0.0.1\x1f" "120\x1e";
    f.files = {{"Gateway", 123456, 1714600000123456789}, {"Game, EU", 0, -5}};
    f.skipped = 3;
    f.page_prev = "2024-04-29";
    f.page_next = "";
    f.page_language = "en";
    SummarySection a;
    a.label = "Game\t\"EU\"\\\n<b>";  // every byte the escaping must carry
    a.host = "127.0.0.4";
    a.warn_ms = 80;
    a.configured = true;
    a.summary = SummarizeDay({{1000, 12}, {2000, -1}, {3000, 40}, {3'600'000, 15}}, 20);
    a.summary.mean_ms = 0.1 + 0.2;  // a double that no short decimal spells
    a.hours = SummarizeHours({{1000, 12}, {2000, -1}, {3000, 40}, {3'600'000, 15}});
    a.columns = ReduceToColumns({{1000, 12}, {2000, -1}}, 4);
    a.detail = "eJxjZGBgYGQAAAAlAAo=";  // the samples for the detail view, Base64
    SummarySection b;
    b.label = "Old";
    f.sections = {a, b};
    f.detail_timeline = "eJxjZGBkYGAEAAAbAAU=";
    return f;
}

// The summary names its samples file by size and sum; the samples come back
// from that file only, and from no other.
DaySummaryFile WithSamplesNamed(DaySummaryFile f, const DaySummaryFile& back) {
    f.samples_size = back.samples_size;
    f.samples_sum = back.samples_sum;
    return f;
}

TEST(DaySummaryFile, RoundTripsExactly) {
    const DaySummaryFile f = Sample();
    DaySummaryFile back;
    ASSERT_TRUE(DecodeDaySummary(EncodeDaySummary(f), back));
    EXPECT_TRUE(back.detail_timeline.empty() && back.sections[0].detail.empty());  // left in their own file
    const std::string samples = EncodeDaySamples(f);
    EXPECT_EQ(back.samples_size, samples.size());
    ASSERT_TRUE(DecodeDaySamples(samples, back));
    EXPECT_TRUE(back == WithSamplesNamed(f, back));
    EXPECT_EQ(back.sections[0].label, f.sections[0].label);
    EXPECT_EQ(back.sections[0].summary.mean_ms, 0.1 + 0.2);
    EXPECT_EQ(back.sections[0].hours[1].p50_ms, 15);
    EXPECT_EQ(back.sections[0].detail, f.sections[0].detail);
    EXPECT_EQ(back.detail_timeline, f.detail_timeline);

    // Samples of another summary, of the same size, a samples file cut or
    // with a line too many: refused, and nothing taken from them.
    DaySummaryFile other = f;
    other.sections[0].detail[5] = other.sections[0].detail[5] == 'A' ? 'B' : 'A';
    const std::string foreign = EncodeDaySamples(other);
    ASSERT_EQ(foreign.size(), samples.size());
    DaySummaryFile fresh;
    ASSERT_TRUE(DecodeDaySummary(EncodeDaySummary(f), fresh));
    for (const std::string& wrong : {foreign, samples.substr(0, samples.size() - 1), samples + "\n"}) {
        EXPECT_FALSE(DecodeDaySamples(wrong, fresh));
        EXPECT_TRUE(fresh.detail_timeline.empty() && fresh.sections[0].detail.empty());
    }
}

// Every cut and every single flipped bit: refused, or (never seen, but
// allowed) read as the very same data.
TEST(DaySummaryFile, EveryTruncationAndBitFlipIsRefused) {
    const DaySummaryFile f = Sample();
    const std::string good = EncodeDaySummary(f);
    DaySummaryFile back;
    size_t accepted = 0;
    for (size_t size = 0; size < good.size(); ++size) {
        if (DecodeDaySummary(std::string_view(good).substr(0, size), back)) {
            ++accepted;
            EXPECT_TRUE(back == WithSamplesNamed(f, back)) << "cut at " << size;
        }
    }
    for (size_t at = 0; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string bad = good;
            bad[at] = static_cast<char>(bad[at] ^ (1 << bit));
            if (DecodeDaySummary(bad, back)) {
                ++accepted;
                EXPECT_TRUE(back == WithSamplesNamed(f, back)) << "bit " << bit << " of byte " << at;
            }
        }
    }
    EXPECT_EQ(accepted, 0u);
    // Something foreign, and the same file with bytes after its end.
    EXPECT_FALSE(DecodeDaySummary("timestamp,label,host,rtt_ms,status\n", back));
    EXPECT_FALSE(DecodeDaySummary(good + "\n", back));
}

// The file's body sealed with its sum line, as a writer of any version would.
std::string Reseal(const std::string& body) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : body) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char sum[32];
    std::snprintf(sum, sizeof sum, "sum\t%016llx\n", static_cast<unsigned long long>(hash));
    return body + sum;
}

TEST(DaySummaryFile, AnotherVersionIsRefusedEvenWithAGoodSum) {
    const std::string good = EncodeDaySummary(Sample());
    const std::string body = good.substr(0, good.rfind("sum\t"));
    const size_t header_end = body.find('\n') + 1;
    ASSERT_EQ(body.substr(0, header_end), "morvane-day-summary\t" + std::to_string(kDaySummaryVersion) + "\n");
    DaySummaryFile back;
    ASSERT_EQ(Reseal(body), good);  // the sum is what this test takes it for
    for (const int32_t version : {kDaySummaryVersion + 1, kDaySummaryVersion - 1, 0}) {
        SCOPED_TRACE(version);
        const std::string other = "morvane-day-summary\t" + std::to_string(version) + "\n" + body.substr(header_end);
        EXPECT_FALSE(DecodeDaySummary(Reseal(other), back));
    }
}

// A sealed file whose count promises more records than it has lines for is
// refused without allocating for the promise: the reader grows with what it reads.
TEST(DaySummaryFile, ACountBeyondTheLinesLeftIsRefusedWithoutAllocatingForIt) {
    DaySummaryFile small = Sample();
    small.sections.resize(1);
    small.sections[0].columns.clear();
    const std::string good = EncodeDaySummary(small);
    const std::string body = good.substr(0, good.rfind("sum\t"));
    DaySummaryFile back;
    ASSERT_TRUE(DecodeDaySummary(Reseal(body), back));  // every other line is right
    const struct {
        const char* line;     // a count line of the file
        const char* instead;  // what it promises instead
    } cases[] = {
        {"files\t2\n", "files\t1000000\n"},
        {"files\t2\n", "files\t3\n"},
        {"sections\t1\n", "sections\t1000000\n"},
        {"sections\t1\n", "sections\t2\n"},
        {"columns\t0\n", "columns\t1000000\nc\t1\t0\t5\t5\t5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instead);
        std::string bad = body;
        const size_t at = bad.find(c.line);
        ASSERT_NE(at, std::string::npos);
        bad.replace(at, std::string_view(c.line).size(), c.instead);
        const std::string sealed = Reseal(bad);
        g_largest.store(0);
        g_counting.store(true);
        const bool read = DecodeDaySummary(sealed, back);
        g_counting.store(false);
        EXPECT_FALSE(read);
        EXPECT_LE(g_largest.load(), size_t{1} << 20);
    }
}

// Sealed with a good sum, yet not what the writer writes: a number with a
// leading zero or a minus zero, an escape of a byte that is written as itself.
TEST(DaySummaryFile, OtherSpellingsOfTheSameValuesAreRefused) {
    const std::string good = EncodeDaySummary(Sample());
    const std::string body = good.substr(0, good.rfind("sum\t"));
    DaySummaryFile back;
    ASSERT_TRUE(DecodeDaySummary(Reseal(body), back));
    const struct {
        std::string line;     // a line of the file
        std::string instead;  // the same value spelled otherwise
    } cases[] = {
        {"morvane-day-summary\t" + std::to_string(kDaySummaryVersion) + "\n",
         "morvane-day-summary\t0" + std::to_string(kDaySummaryVersion) + "\n"},
        {"skipped\t3\n", "skipped\t003\n"},
        {"files\t2\n", "files\t02\n"},
        {"section\tOld\t\t0\t0\n", "section\tOld\t\t-0\t0\n"},
        {"section\tOld\t\t0\t0\n", "section\tOld\t\t00\t0\n"},
        {"section\tOld\t\t0\t0\n", "section\t\\x4fld\t\t0\t0\n"},
        {"section\tOld\t\t0\t0\n", "section\tOld\\x7e\t\t0\t0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instead);
        std::string bad = body;
        const size_t at = bad.find(c.line);
        ASSERT_NE(at, std::string::npos);
        bad.replace(at, c.line.size(), c.instead);
        EXPECT_FALSE(DecodeDaySummary(Reseal(bad), back));
    }
}

TEST(SummarizeHours, CountsAndPercentilesPerHour) {
    std::vector<DaySample> samples;
    for (int32_t i = 1; i <= 100; ++i) samples.push_back({i * 1000, i});     // 00:00: 1..100 ms
    samples.push_back({18 * 3'600'000, -1});                              // 18:00: one lost
    samples.push_back({18 * 3'600'000 + 5, 7});
    samples.push_back({kMsPerDay - 1, 9});                                // the last millisecond
    const DayHours hours = SummarizeHours(samples);
    EXPECT_TRUE((hours[0] == HourCell{100, 0, 50, 95}));
    EXPECT_TRUE((hours[1] == HourCell{0, 0, -1, -1}));
    EXPECT_TRUE((hours[18] == HourCell{2, 1, 7, 7}));
    EXPECT_TRUE((hours[23] == HourCell{1, 0, 9, 9}));
}

}  // namespace
}  // namespace morvane
