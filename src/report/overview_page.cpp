// The HTML text of the overview: per target an SVG grid of days by hours and
// a table of each day's numbers. Its size depends on the number of targets only.
#include "report/overview_page.h"

#include <algorithm>
#include <cstdio>

#include "report/report_page.h"

namespace morvane {

namespace {

// Indexed by the numeric value of HourLevel, so the order must stay kEmpty, kGood, kSlow, kBad.
// AppendGrid looks colours up by the rating of an hour and the legend loop walks the same array; a
// level added or moved in the enum needs the same change here, in kLevelName and in the legend's
// `meaning` array.
constexpr const char* kLevelColour[] = {"#e4e7eb", "#4caf50", "#ef8a00", "#e0201b"};
constexpr const char* kLevelName[] = {"empty", "good", "slow", "bad"};
constexpr const char* kFrameColour = "#39424e";

// The th height of 18px and the td height of 14px equal kOverviewGridTop and kOverviewCell.
// Because .month aligns grid and table at their tops, each table row then sits beside the grid row
// of the same day; change these heights and the constants together.
constexpr const char* kStyle =
    "body{font:14px/1.45 sans-serif;margin:16px 20px;color:#1b1f24;background:#fff}"
    "h1{font-size:20px;margin:0 0 4px}"
    ".meta,.legend{color:#555;margin:0 0 6px;font-size:13px}"
    "section{margin:18px 0 6px}"
    "h2{font-size:16px;margin:0 0 4px}"
    ".host{color:#666;font-weight:normal;font-size:13px;margin-left:8px}"
    ".month{display:flex;align-items:flex-start;gap:18px}"
    "svg{display:block;flex:none}"
    "svg text{font:10px sans-serif;fill:#555}"
    "table{border-collapse:collapse;font-size:12px}"
    "th{font-weight:600;text-align:right;padding:0 8px;height:18px;color:#555}"
    "td{text-align:right;padding:0 8px;height:14px;line-height:14px;white-space:nowrap}"
    "td.day,th.day{text-align:left}"
    ".swatch{display:inline-block;width:11px;height:11px;margin:0 4px 0 10px;vertical-align:-1px}";

// printf of numbers only; texts from the files go through HtmlEscape instead.
template <class... Args>
std::string Printf(const char* format, Args... args) {
    char buffer[128];
    // snprintf returns the length it wanted to write, not what fitted, so the result is capped at
    // the 127 characters the buffer can hold. Longer output is cut without notice: a format that
    // may grow past that needs a larger buffer. A negative return gives an empty string.
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return n > 0 ? std::string(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1))) : std::string();
}

double LossPercent(uint64_t lost, uint64_t samples) {
    // No samples gives 0 instead of a division by zero. For example, 3 lost of 240 gives 1.25.
    return samples > 0 ? 100.0 * static_cast<double>(lost) / static_cast<double>(samples) : 0.0;
}

void AppendGrid(std::string& out, const OverviewTarget& target) {
    const int32_t rows = static_cast<int32_t>(target.days.size());
    // With 30 days the picture is 84 + 24 * 14 + 4 = 424 wide and 18 + 30 * 14 + 4 = 442 high; the
    // extra 4 pixels leave room for the frame around the cells.
    const int32_t width = kOverviewGridLeft + 24 * kOverviewCell + 4;
    const int32_t height = kOverviewGridTop + rows * kOverviewCell + 4;
    out += Printf("<svg class=\"strip\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">",
                width, height, width, height);
    out += "<title>" + HtmlEscape(target.label) + "</title>";
    // The labels are centred on the left edge of their hour's cell, at x 84, 168, 252 and 336; the
    // 24 stands at 420, the right edge of the last cell, which is why the loop includes it.
    for (int32_t hour = 0; hour <= 24; hour += 6) {
        out += Printf("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">%02d</text>", kOverviewGridLeft + hour * kOverviewCell,
                    kOverviewGridTop - 6, hour);
    }
    // A frame one pixel outside the cells, which also lets a screenshot find the grid.
    out += Printf("<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"%s\"/>",
                kOverviewGridLeft - 1.5, kOverviewGridTop - 1.5, 24 * kOverviewCell + 2, rows * kOverviewCell + 2,
                kFrameColour);
    for (int32_t r = 0; r < rows; ++r) {
        const OverviewDay& day = target.days[static_cast<size_t>(r)];
        const int32_t y = kOverviewGridTop + r * kOverviewCell;
        // SVG text is placed by its baseline, here 3 pixels above the lower edge of the 14 pixel
        // row. The date is appended outside Printf, as it needs escaping and has no fixed length.
        out += Printf("<text x=\"0\" y=\"%d\">", y + kOverviewCell - 3) + HtmlEscape(day.day) + "</text>";
        for (int32_t hour = 0; hour < 24; ++hour) {
            const HourCell& cell = day.hours[static_cast<size_t>(hour)];
            const auto level = static_cast<size_t>(RateHour(cell, target.warn_ms));
            // A cell is drawn one pixel smaller than its pitch, which leaves a thin gap between
            // neighbours. Hours without samples get a rectangle too, in the colour of kEmpty.
            out += Printf("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>", kOverviewGridLeft + hour * kOverviewCell,
                        y, kOverviewCell - 1, kOverviewCell - 1, kLevelColour[level]);
        }
    }
    out += "</svg>";
}

void AppendTable(std::string& out, const OverviewTarget& target, Language language) {
    // PageText returns finished markup, so this must not go through HtmlEscape again.
    const std::string none = PageText(language, TextId::kPageNone);
    out += "<table class=\"days\"><tr><th class=\"day\">" + PageText(language, TextId::kOverviewColumnDay) + "</th><th>" +
           PageText(language, TextId::kOverviewColumnSamples) + "</th><th>" + PageText(language, TextId::kOverviewColumnLoss) +
           "</th><th>p50</th><th>p95</th><th class=\"day\">" + PageText(language, TextId::kOverviewColumnOutage) +
           "</th></tr>";
    for (const OverviewDay& day : target.days) {
        const std::string name = HtmlEscape(day.day);
        out += "<tr data-day=\"" + name + "\"><td class=\"day\">";
        out += day.linked ? "<a href=\"report-" + name + ".html\">" + name + "</a>" : name;
        out += "</td>";
        const DaySummary& s = day.summary;
        // A day without samples shows a zero and four blank cells, which with the day cell keeps
        // the six columns of the header.
        if (s.samples == 0) {
            out += "<td data-stat=\"samples\">0</td><td></td><td></td><td></td><td></td></tr>";
            continue;
        }
        out += Printf("<td data-stat=\"samples\">%llu</td>", static_cast<unsigned long long>(s.samples));
        out += Printf("<td data-stat=\"loss\">%.2f %%</td>", LossPercent(s.lost, s.samples));
        // Samples without a median, marked by a negative value, get the text for none in both
        // columns instead of a negative time.
        if (s.median_ms >= 0) {
            out += Printf("<td data-stat=\"p50\">%d ms</td><td data-stat=\"p95\">%d ms</td>", s.median_ms, s.p95_ms);
        } else {
            out += "<td data-stat=\"p50\">" + none + "</td><td data-stat=\"p95\">" + none + "</td>";
        }
        out += "<td class=\"day\" data-stat=\"outage\">";
        if (s.outage_samples > 0) {
            out += PageText(language, TextId::kOverviewOutageValue,
                            {std::to_string(s.outage_samples), ClockText(s.outage_start_ms), ClockText(s.outage_end_ms)});
        } else {
            out += none;
        }
        out += "</td></tr>";
    }
    out += "</table>";
}

}  // namespace

HourLevel RateHour(const HourCell& cell, int32_t warn_ms) {
    // Loss is judged before slowness, so the worse level wins. With a threshold of 100 ms, 10 lost
    // of 200 is 5 % and bad whatever the p95; 2 of 200 is 1 % and slow; 1 of 200 is good at a p95
    // of 99 and slow at 100. A threshold of 0 or less turns the p95 test off.
    if (cell.samples == 0) return HourLevel::kEmpty;
    const double loss = LossPercent(cell.lost, cell.samples);
    if (loss >= kBadLossPercent) return HourLevel::kBad;
    if (loss >= kSlowLossPercent || (warn_ms > 0 && cell.p95_ms >= warn_ms)) return HourLevel::kSlow;
    return HourLevel::kGood;
}

std::string BuildOverviewPage(const OverviewPage& page) {
    const Language language = page.language;
    std::string out;
    // An estimate to avoid repeated growth, not a limit: 30 rows of 24 rectangles at about 60
    // bytes already take some 43 KB per target, before the table.
    out.reserve(4096 + page.targets.size() * 64 * 1024);
    out += PageHead(language, TextUtf8(language, TextId::kOverviewPageTitle), kStyle);
    out += "<h1>" + PageText(language, TextId::kOverviewHeading) + "</h1>\n";
    // PageText escapes its pattern but inserts the given pieces as they are, so the time is
    // escaped here, before it is wrapped in the span.
    out += "<p class=\"meta\">" +
           PageText(language, TextId::kPageGenerated, {"<span id=\"generated\">" + HtmlEscape(page.generated) + "</span>"}) +
           "</p>\n";
    out += "<p class=\"legend\">" + PageText(language, TextId::kOverviewLegend);
    const TextId meaning[] = {TextId::kOverviewLevelEmpty, TextId::kOverviewLevelGood, TextId::kOverviewLevelSlow,
                              TextId::kOverviewLevelBad};
    for (size_t level = 0; level < 4; ++level) {
        out += Printf("<span class=\"swatch\" style=\"background:%s\"></span>", kLevelColour[level]);
        out += Printf("<span class=\"level-%s\">", kLevelName[level]) + PageText(language, meaning[level]) + "</span>";
    }
    out += PageText(language, TextId::kOverviewLegendEnd) + "</p>\n";
    if (page.targets.empty()) {
        out += "<p class=\"meta\" id=\"no-targets\">" + PageText(language, TextId::kOverviewNoTargets) + "</p>\n";
    }
    for (const OverviewTarget& target : page.targets) {
        out += "<section class=\"target\"><h2>" + HtmlEscape(target.label);
        if (!target.host.empty()) out += "<span class=\"host\">" + HtmlEscape(target.host) + "</span>";
        if (!target.configured) out += "<span class=\"host\">" + PageText(language, TextId::kPageNotInConfig) + "</span>";
        out += "<span class=\"host\">" + PageText(language, TextId::kOverviewWarning, {std::to_string(target.warn_ms)}) +
               "</span></h2>\n<div class=\"month\">";
        AppendGrid(out, target);
        AppendTable(out, target, language);
        out += "</div></section>\n";
    }
    out += PageFoot();
    return out;
}

}  // namespace morvane
