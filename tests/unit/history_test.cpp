// The sample ring and the statistics of a display row: newest value, mean of
// the successes, jitter of adjacent successes, loss, and the samples in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "state/history.h"

namespace morvane {
namespace {

std::vector<int32_t> Range(int32_t first, int32_t last) {
    std::vector<int32_t> v(static_cast<size_t>(last - first + 1));
    std::iota(v.begin(), v.end(), first);
    return v;
}

struct StatusCase {
    const char* name;
    std::vector<int32_t> pushed;    // oldest first
    std::vector<int32_t> held;      // the row's samples, oldest first
    int32_t last_ms;
    float avg_ms;
    float jitter_ms;
    float loss;
};

TEST(History, ComputeTargetStatusTable) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    std::vector<int32_t> lossy_wrap = Range(1, 61);
    lossy_wrap[30] = -1;  // sample 31 lost: breaks the chain in the middle of a wrapped ring
    std::vector<int32_t> lossy_held(lossy_wrap.begin() + 1, lossy_wrap.end());

    const StatusCase cases[] = {
        {"steady", {10, 20, 15}, {10, 20, 15}, 15, 15.0f, 7.5f, 0.0f},
        {"loss in the middle breaks the pair", {10, -1, 20}, {10, -1, 20}, 20, 15.0f, 0.0f, 1.0f / 3.0f},
        {"newest lost", {10, 20, -1}, {10, 20, -1}, -1, 15.0f, 10.0f, 1.0f / 3.0f},
        {"all lost", {-1, -1, -1}, {-1, -1, -1}, -1, -1.0f, 0.0f, 1.0f},
        {"zero is a success", {0, 0}, {0, 0}, 0, 0.0f, 0.0f, 0.0f},
        {"empty", {}, {}, -1, -1.0f, 0.0f, 0.0f},
        {"61 pushes drop the first", Range(1, 61), Range(2, 61), 61, 31.5f, 1.0f, 0.0f},
        // Successes 2..30 and 32..61: sum 1890 - 31 over 59; 28 + 29 pairs, each 1 apart.
        {"wrapped ring with a loss", lossy_wrap, lossy_held, 61, static_cast<float>(1890 - 31) / 59.0f, 1.0f,
         1.0f / 60.0f},
        // The sum would overflow 32 bits.
        {"large samples", {kMax, kMax}, {kMax, kMax}, kMax, 4294967294.0f / 2.0f, 0.0f, 0.0f},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        TargetHistory history;
        for (int32_t v : c.pushed) PushSample(history, v);
        const Target target{u"CF", "1.1.1.1", 95};
        const TargetStatus row = ComputeTargetStatus(target, history);
        EXPECT_EQ(row.label, u"CF");
        EXPECT_EQ(row.host, "1.1.1.1");
        EXPECT_EQ(row.warn_ms, 95);
        EXPECT_EQ(row.samples, c.held);
        EXPECT_EQ(row.last_ms, c.last_ms);
        EXPECT_FLOAT_EQ(row.avg_ms, c.avg_ms);
        EXPECT_FLOAT_EQ(row.jitter_ms, c.jitter_ms);
        EXPECT_FLOAT_EQ(row.loss, c.loss);
    }
}

TEST(History, RingStaysWithinCapacity) {
    TargetHistory history;
    for (int32_t v = 1; v <= 61; ++v) PushSample(history, v);
    EXPECT_EQ(history.count, kHistoryCapacity);
    EXPECT_EQ(history.head, 1u);         // the 61st sample overwrote slot 0
    EXPECT_EQ(history.samples[0], 61);   // ... which held the first
    EXPECT_EQ(history.samples[1], 2);    // now the oldest
}

}  // namespace
}  // namespace morvane
