// The exposition text: a small snapshot against a fixture file (escaping, a
// duplicate target, a lost newest sample, a target down with nothing answered,
// cumulative buckets), and the number and label-value forms by table.
#include "metrics/metrics_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "test_support.h"

namespace morvane {
namespace {

TargetMetrics Entry(std::u16string label, std::string host, MetricsProbe probe) {
    TargetMetrics t;
    t.label = std::move(label);
    t.host = std::move(host);
    t.probe = probe;
    return t;
}

MetricsSnapshot SmallSnapshot() {
    MetricsSnapshot s;
    s.version = "1.1.0";
    s.start_time_ms = 1765900800123;
    s.interval_ms = 500;
    s.last_round_end_ms = 1765900860500;

    // Quote, backslash, line feed and Chinese in one label; answered at last.
    TargetMetrics lab = Entry(u"Lab \"A\" \\ \u673A\u623F\n2", "192.168.1.1", MetricsProbe::kIcmp);
    lab.last_ms = 2600;
    lab.window_samples = 5;
    lab.avg_ms = 2625.0f / 4.0f;
    lab.jitter_ms = 37.0f / 3.0f;
    lab.loss = 0.2f;
    lab.warn_ms = 120;
    for (const int32_t sample : {1, 12, 12, -1, 2600}) CountSample(lab.counters, sample);

    // Newest sample lost, nothing answered in the window, down by the alert rule.
    TargetMetrics web = Entry(u"Web", "example.net:443", MetricsProbe::kTcp);
    web.last_ms = -1;
    web.window_samples = 3;
    web.avg_ms = -1.0f;
    web.loss = 1.0f;
    web.warn_ms = 200;
    web.up = false;
    for (int i = 0; i < 3; ++i) CountSample(web.counters, -1);

    // The same label and host again: left out.
    TargetMetrics twin = lab;
    twin.last_ms = 7;
    twin.counters = TargetCounters{};

    s.targets = {lab, web, twin};
    return s;
}

TEST(MetricsText, SmallSnapshotMatchesTheFixture) {
    const std::string expected = test::ReadBytes(test::Fixture("metrics_small.prom"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(RenderMetricsText(SmallSnapshot()), expected);
}

// Two targets whose labels come out as the same text are one series, even
// when their bytes differ: invalid UTF-8 or UTF-16 all becomes U+FFFD.
TEST(MetricsText, TargetsWrittenAlikeAreServedOnce) {
    const struct {
        const char* name;
        std::u16string label_a, label_b;
        std::string host_a, host_b;
        size_t served;
    } cases[] = {
        {"same bytes", u"Gw", u"Gw", "gw", "gw", 1},
        {"hosts differ only in invalid bytes", u"Gw", u"Gw", "gw\xff", "gw\xfe", 1},
        {"labels differ only in lone surrogates", std::u16string(u"Gw") + char16_t(0xD800),
         std::u16string(u"Gw") + char16_t(0xDC00), "gw", "gw", 1},
        {"hosts differ", u"Gw", u"Gw", "gw1", "gw2", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MetricsSnapshot s;
        s.version = "1.1.0";
        s.targets = {Entry(c.label_a, c.host_a, MetricsProbe::kIcmp), Entry(c.label_b, c.host_b, MetricsProbe::kIcmp)};
        const std::string text = RenderMetricsText(s);
        size_t lines = 0;
        for (size_t at = text.find("\nmorvane_target_up{"); at != std::string::npos;
             at = text.find("\nmorvane_target_up{", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, c.served);
    }
}

TEST(MetricsText, NumbersDoNotFollowTheLocale) {
    if (!test::UseDecimalCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma here";
    const std::string text = RenderMetricsText(SmallSnapshot());
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, test::ReadBytes(test::Fixture("metrics_small.prom")));
}

TEST(MetricsText, MillisecondsAsExactSeconds) {
    const struct {
        int64_t ms;
        const char* text;
    } whole[] = {
        {0, "0"}, {1, "0.001"}, {12, "0.012"}, {120, "0.12"}, {1000, "1"}, {1500, "1.5"}, {2500, "2.5"},
        {60000, "60"}, {1765900800123, "1765900800.123"}, {-12, "-0.012"},
    };
    for (const auto& c : whole) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(MillisAsSeconds(c.ms), c.text);
    }
    const struct {
        float ms;
        const char* text;
    } fractional[] = {
        {0.0f, "0"}, {12.5f, "0.0125"}, {37.0f / 3.0f, "0.012333333"}, {0.25f, "0.00025"},
        {1234.5f, "1.2345"}, {100.0f, "0.1"},
    };
    for (const auto& c : fractional) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(MillisAsSeconds(c.ms), c.text);
    }
    const struct {
        float ratio;
        const char* text;
    } ratios[] = {{0.0f, "0"}, {1.0f, "1"}, {0.05f, "0.05"}, {1.0f / 60.0f, "0.016666668"}, {-0.0f, "0"}};
    for (const auto& c : ratios) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(RatioText(c.ratio), c.text);
    }
}

TEST(MetricsText, LabelValuesAreEscapedValidUtf8) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain", "plain"},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"a\nb", "a\\nb"},
        {"\\n", "\\\\n"},  // a backslash and an n stay two characters
        {"\xE6\x9C\xBA\xE6\x88\xBF", "\xE6\x9C\xBA\xE6\x88\xBF"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE6\x9C", "\xEF\xBF\xBD"},                           // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},               // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xFF\"", "\xEF\xBF\xBD\\\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(EscapeLabelValue(c.bytes), c.text);
    }
}

}  // namespace
}  // namespace morvane
