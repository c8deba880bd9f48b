// The day report's page: escaping of every outside text, the chart's key
// elements in their places, the scale, and a page size that grows with the
// rows only by their data, within its budget for a full day.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "report/overview_page.h"
#include "report/report_page.h"

namespace morvane {
namespace {

TEST(HtmlEscape, MarkupCharactersAndControlBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain \xE7\x94\xB5\xE4\xBF\xA1", "plain \xE7\x94\xB5\xE4\xBF\xA1"},
        {"<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
        {std::string("a\0b\x1b", 4), "a&#xFFFD;b&#xFFFD;"},
        // Bidirectional controls (U+202E, U+2066, U+2069) cannot turn the text after them around.
        {"a\xE2\x80\xAE" "b\xE2\x81\xA6" "c\xE2\x81\xA9", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD"},
        {"\xE2\x80\xA9\xE2\x81\xAA", "\xE2\x80\xA9\xE2\x81\xAA"},  // their neighbours stay
        // Invalid UTF-8: a lone continuation byte, a truncated sequence, an overlong slash, a surrogate.
        {"x\x80y\xE7\x94z", "x\xEF\xBF\xBDy\xEF\xBF\xBDz"},
        {"\xC0\xAF\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [text, escaped] : cases) {
        SCOPED_TRACE(escaped);
        EXPECT_EQ(HtmlEscape(text), escaped);
    }
}

// A label's route page name may hold "#", "%", "?" or spaces: as a link path
// each must be encoded, or the browser opens another file or none.
TEST(BuildReportPage, RoutePageLinksAreEncodedPaths) {
    EXPECT_EQ(UrlPathEscape("route-2024-05-01-101500-A b#1%2?.html"), "route-2024-05-01-101500-A%20b%231%252%3F.html");
    EXPECT_EQ(UrlPathEscape("route-\xE6\xB8\xB8.html"), "route-%E6%B8%B8.html");
    ReportPage page{"2024-05-01", "2024-05-01 21:00:00", 7, true, {}};
    page.route_pages = {"route-2024-05-01-101500-A b#1%.html"};
    const std::string html = BuildReportPage(page);
    EXPECT_NE(html.find("href=\"route-2024-05-01-101500-A%20b%231%25.html\">10:15:00</a> (A b#1%)"), std::string::npos);
}

TEST(ChartScaleMs, FitsThe99thPercentileAndANearbyThreshold) {
    struct Case {
        int32_t p99, warn, scale;
    } const cases[] = {
        {150, 120, 200},   // 180 rounds up to 200
        {20, 120, 50},     // a threshold far above the traffic does not flatten it
        {20, 50, 100},     // a threshold near it is shown
        {900, 120, 2000},  // 1080
        {-1, 120, 200},    // nothing answered: the threshold alone
        {3, 0, 10},        // never less than 10 ms
        // Absurd rows and thresholds: the scale stops at 2,000,000,000 ms, never wraps.
        {999'999'999, 120, 2'000'000'000},
        {-1, 999'999'999, 2'000'000'000},
        {-1, 1'700'000'000, 2'000'000'000},
        {-1, 2'147'483'647, 2'000'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p99 << " " << c.warn);
        EXPECT_EQ(ChartScaleMs(c.p99, c.warn), c.scale);
    }
}

// The value axis of a day with nothing answered and a threshold of 999,999,999 ms,
// the largest scale there is: every label inside the plot, from 0 to the top.
TEST(BuildReportPage, LargestScaleKeepsItsAxisInsideThePlot) {
    ReportSection section{"Gateway", "h", 999'999'999, true, {{0, -1}, {1000, -1}}};
    const std::string html = BuildReportPage(ReportPage{"2024-05-01", "now", 0, true, {section}});
    std::vector<long long> labels;
    const std::string prefix = "<text x=\"" + std::to_string(kPlotLeft - 4) + "\" y=\"";
    for (size_t at = html.find(prefix); at != std::string::npos; at = html.find(prefix, at + 1)) {
        const long long y = std::stoll(html.substr(at + prefix.size()));
        const size_t value = html.find('>', at) + 1;
        if (html.compare(value, 2, "ms") == 0) continue;
        SCOPED_TRACE(html.substr(at, 80));
        EXPECT_GE(y, kPlotTop);
        EXPECT_LE(y, kPlotTop + kPlotHeight + 4);
        labels.push_back(std::stoll(html.substr(value)));
    }
    EXPECT_EQ(labels, (std::vector<long long>{0, 500'000'000, 1'000'000'000, 1'500'000'000, 2'000'000'000}));
    // A threshold above the largest scale has no line to draw inside the plot.
    section.warn_ms = 2'100'000'000;
    EXPECT_EQ(BuildReportPage(ReportPage{"2024-05-01", "now", 0, true, {section}}).find("class=\"warn\""),
              std::string::npos);
}

TEST(ClockText, HoursMinutesSeconds) {
    EXPECT_EQ(ClockText(0), "00:00:00");
    EXPECT_EQ(ClockText(3'723'999), "01:02:03");
    EXPECT_EQ(ClockText(kMsPerDay), "24:00:00");
}

// One sample per chart column at 20 ms, a spike of 500 ms in column 100 and a
// loss in column 200.
ReportSection ColumnDay() {
    ReportSection section{"Gateway", "192.168.1.1", 50, true, {}};
    const int32_t span = kMsPerDay / kChartColumns;
    for (int32_t c = 0; c < kChartColumns; ++c) section.samples.push_back({c * span, c == 100 ? 500 : c == 200 ? -1 : 20});
    return section;
}

// The d attribute of the path of `kind`.
std::string PathData(const std::string& html, const std::string& kind) {
    const size_t path = html.find("<path class=\"" + kind + "\"");
    if (path == std::string::npos) return {};
    const size_t start = html.find(" d=\"", path) + 4;
    return html.substr(start, html.find('"', start) - start);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(BuildReportPage, ChartElementsInTheirPlaces) {
    ReportPage page{"2024-05-01", "2024-05-01 21:00:00", 7, true, {ColumnDay()}};
    const std::string html = BuildReportPage(page);
    // Scale: p99 20, threshold 50 -> 100 ms over 180 px; the plot's bottom is y 202.
    EXPECT_NE(html.find("<path class=\"warn\" fill=\"none\" stroke=\"#ef8a00\" stroke-width=\"2\" "
                        "stroke-dasharray=\"6 4\" d=\"M48 112h960\"/>"),
              std::string::npos);
    // Column 0 at 20 ms: a one-pixel stroke just above y 166; the spike's column
    // keeps a pixel at the top and is marked above it; the loss column is red below the plot.
    EXPECT_NE(html.find("d=\"M48.5 166.0V165.0M49.5 166.0V165.0"), std::string::npos);
    EXPECT_NE(html.find("M148.5 23.0V22.0"), std::string::npos);
    EXPECT_NE(html.find("<path class=\"clip\" fill=\"#7b1fa2\" d=\"M145 21h7l-3.5 -7z\"/>"), std::string::npos);
    EXPECT_NE(html.find("<path class=\"loss\" fill=\"#e0201b\" d=\"M248 202h1v6h-1z\"/>"), std::string::npos);
    EXPECT_EQ(Count(html, ".5 166.0V165.0"), static_cast<size_t>(kChartColumns - 2));
    // The median line breaks at the lost column.
    EXPECT_EQ(Count(PathData(html, "median"), "M"), 2u);
    EXPECT_NE(html.find("<span id=\"skipped\">7</span>"), std::string::npos);
    EXPECT_EQ(html.find("unreadable-files"), std::string::npos);  // said only when there are such files
    EXPECT_NE(html.find("data-stat=\"lost\">1 (0.10 %)<"), std::string::npos);
    EXPECT_NE(html.find("data-stat=\"outage\">连续丢失 1 个，05:00:00 – 05:00:00<"), std::string::npos);
    EXPECT_NE(html.find("<text x=\"528\" y=\"224\" text-anchor=\"middle\">12:00</text>"), std::string::npos);
}

TEST(BuildReportPage, SaysHowManyDayFilesCouldNotBeReadInFull) {
    ReportPage page{"2024-05-01", "2024-05-01 21:00:00", 0, true, {ColumnDay()}};
    page.unreadable_files = 2;
    const std::string html = BuildReportPage(page);
    EXPECT_NE(html.find("<p class=\"note\" id=\"unreadable-files\">这一天有 <span id=\"unreadable-count\">2</span> "
                        "个日志文件未能完整读取"),
              std::string::npos);
}

TEST(BuildReportPage, TextsFromFilesAndConfigurationStayText) {
    ReportSection section{"<script>alert(1)</script>", "\"><img src=x onerror=alert(1)>", 120, false, {{0, 5}}};
    ReportPage page{"2024-05-01<i>", "now", 0, true, {section}};
    const std::string html = BuildReportPage(page);
    // The page's own scripts only: its data blocks, its texts and its code.
    const std::string_view own[] = {"<script type=\"application/x-morvane-samples\" class=\"samples\">",
                                    "<script type=\"application/x-morvane-times\" id=\"times\">",
                                    "<script type=\"application/json\" id=\"detail-texts\">", "<script>"};
    size_t scripts = 0;
    for (size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1), ++scripts) {
        EXPECT_TRUE(std::any_of(std::begin(own), std::end(own), [&](std::string_view o) { return html.compare(at, o.size(), o) == 0; }))
            << html.substr(at, 60);
    }
    EXPECT_EQ(scripts, 4u);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
}

TEST(BuildReportPage, SaysSoWhenThereIsNothingToChart) {
    ReportPage page{"2024-05-01", "now", 0, false, {ReportSection{"Gateway", "h", 120, true, {}}}};
    const std::string html = BuildReportPage(page);
    EXPECT_NE(html.find("id=\"logging-off\""), std::string::npos);
    EXPECT_NE(html.find("id=\"no-rows\""), std::string::npos);
    EXPECT_EQ(html.find("<svg"), std::string::npos);
}

// The page's size without the day's samples (its data blocks).
size_t SizeWithoutData(const std::string& html) {
    size_t size = html.size();
    for (const std::string_view opening : {"<script type=\"application/x-morvane-samples\" class=\"samples\">",
                                           "<script type=\"application/x-morvane-times\" id=\"times\">"}) {
        for (size_t at = html.find(opening); at != std::string::npos; at = html.find(opening, at + 1)) {
            size -= html.find("</script>", at) - at - opening.size();
        }
    }
    return size;
}

TEST(BuildReportPage, OnlyTheDataFollowsTheRowsAndAFullDayKeepsItsBudget) {
    // Twenty targets with a sample every second: every value different, then
    // as a day of the log looks, the rounds a few ms late, the answers spread
    // over 40 ms, one in 500 lost and a spike now and then.
    for (const bool realistic : {false, true}) {
        SCOPED_TRACE(realistic);
        ReportPage page{"2024-05-01", "now", 0, true, {}};
        uint32_t noise = 2463534242u;
        for (int32_t t = 0; t < 20; ++t) {
            ReportSection section{"Target " + std::to_string(t), "10.0.0.1", 120, true, {}};
            for (int32_t s = 0; s < kMsPerDay / 1000; ++s) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const int32_t at = s * 1000 + (realistic ? (s * 7) % 16 : 0);
                const int32_t unlike = (s * 7919 + t) % 397 == 0 ? -1 : (s * 7919 + t) % 3001;
                const int32_t rtt = noise % 500 == 0 ? -1 : 8 + static_cast<int32_t>(noise % 40) + (noise % 1000 < 3 ? 600 : 0);
                section.samples.push_back({at, realistic ? rtt : unlike});
            }
            page.sections.push_back(std::move(section));
        }
        const std::string html = BuildReportPage(page);
        EXPECT_LT(SizeWithoutData(html), 2'000'000u);
        if (realistic) {
            EXPECT_LE(html.size(), 3'000'000u);
        }
    }
}

// Each page in each language: its own words in their places, and none of the
// other language's.
TEST(Pages, EachSpeaksTheLanguageInForce) {
    ReportPage day{"2024-05-01", "2024-05-01 21:00:00", 7, false, {ColumnDay(), ReportSection{"Old", "h", 120, false, {}}}};
    day.unreadable_files = 1;
    day.route_pages = {"route-2024-05-01-101500.html"};
    OverviewTarget target{"Old", "h", 80, false, {}};
    OverviewDay lost_day{"2024-05-01", true, {}, {}};
    lost_day.summary.samples = 2;
    lost_day.summary.lost = 2;
    lost_day.summary.outage_samples = 2;
    target.days = {lost_day};
    OverviewPage overview{"2024-05-01 21:00:00", {target}};
    struct Words {
        Language language;
        std::vector<std::string> day, overview;
    } const words[] = {
        {Language::kZh,
         {"<html lang=\"zh-CN\">", "<title>Morvane 每日图表 2024-05-01</title>",
          "<h1>每日图表 <span id=\"day\">2024-05-01</span></h1>", "生成于 <span id=\"generated\">2024-05-01 21:00:00</span>",
          "<span id=\"skipped\">7</span> 行无法读取，已跳过", ">最近 30 天</a>", "<p class=\"routes\">路由诊断：",
          "每个像素列是一天中的 90 秒：", "这一天有 <span id=\"unreadable-count\">1</span> 个日志文件未能完整读取",
          "日志已关闭（config.ini 中的 enable_log）", "样本 <b data-stat=\"samples\">960</b>",
          "丢包 <b data-stat=\"lost\">", "最小 / 中位数 / p95 / p99 / 最大 <b", "平均 <b data-stat=\"mean\">",
          "抖动 <b data-stat=\"jitter\">", "延迟达到或超过 50 ms <b data-stat=\"slow\">",
          "最长中断 <b data-stat=\"outage\">连续丢失 1 个，", "<span class=\"host\">（不在 config.ini 中）</span>",
          "这一天没有该目标的数据行。"},
         {"<html lang=\"zh-CN\">", "<title>Morvane 最近 30 天</title>", "<h1>最近 30 天</h1>", "生成于 <span id=\"generated\">",
          "每天一行，每小时一格：", "<span class=\"level-empty\">无数据</span>", "<span class=\"level-good\">正常</span>",
          "<span class=\"level-slow\">p95 达到或超过预警延迟，或丢包 1 % 及以上</span>",
          "<span class=\"level-bad\">丢包 5 % 及以上</span>", "。点击日期打开当天的图表。</p>", "（不在 config.ini 中）",
          "<span class=\"host\">预警延迟 80 ms</span>",
          "<th class=\"day\">日期</th><th>样本</th><th>丢包</th><th>p50</th><th>p95</th><th class=\"day\">最长中断</th>",
          "<td data-stat=\"p50\">无</td>", "data-stat=\"outage\">连续丢失 2 个，00:00:00 – 00:00:00<"}},
        {Language::kEn,
         {"<html lang=\"en\">", "<title>Morvane day report 2024-05-01</title>",
          "<h1>Day report <span id=\"day\">2024-05-01</span></h1>", "Generated <span id=\"generated\">2024-05-01 21:00:00</span>",
          "<span id=\"skipped\">7</span> rows skipped as unreadable", ">Last 30 days</a>", "<p class=\"routes\">Route checks:",
          "Each pixel column is 90 s of the day:", "<span id=\"unreadable-count\">1</span> of this day's log files",
          "Logging is off (enable_log in config.ini)", "samples <b data-stat=\"samples\">960</b>", "lost <b data-stat=\"lost\">",
          "min / median / p95 / p99 / max <b", "mean <b data-stat=\"mean\">", "jitter <b data-stat=\"jitter\">",
          "at or above 50 ms <b data-stat=\"slow\">", "longest outage <b data-stat=\"outage\">1 lost in a row, ",
          "<span class=\"host\">(not in config.ini)</span>", "No rows for this target on this day."},
         {"<html lang=\"en\">", "<title>Morvane, the last 30 days</title>", "<h1>The last 30 days</h1>",
          "Generated <span id=\"generated\">", "A row per day, a cell per hour:", "<span class=\"level-empty\">no rows</span>",
          "<span class=\"level-good\">fine</span>",
          "<span class=\"level-slow\">p95 at or above the warning threshold, or 1 % lost or more</span>",
          "<span class=\"level-bad\">5 % lost or more</span>", ". Each day links to its page.</p>", "(not in config.ini)",
          "<span class=\"host\">warning at 80 ms</span>",
          "<th class=\"day\">day</th><th>samples</th><th>loss</th><th>p50</th><th>p95</th><th class=\"day\">longest outage</th>",
          "<td data-stat=\"p50\">none</td>", "data-stat=\"outage\">2 lost, 00:00:00 – 00:00:00<"}},
    };
    for (size_t i = 0; i < std::size(words); ++i) {
        SCOPED_TRACE(static_cast<int>(words[i].language));
        const Words& other = words[1 - i];
        day.language = words[i].language;
        overview.language = words[i].language;
        const std::string day_html = BuildReportPage(day);
        const std::string overview_html = BuildOverviewPage(overview);
        for (const std::string& part : words[i].day) EXPECT_NE(day_html.find(part), std::string::npos) << part;
        for (const std::string& part : other.day) EXPECT_EQ(day_html.find(part), std::string::npos) << part;
        for (const std::string& part : words[i].overview) EXPECT_NE(overview_html.find(part), std::string::npos) << part;
        for (const std::string& part : other.overview) EXPECT_EQ(overview_html.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace morvane
