// The HTML text of the day report. The chart is reduced per pixel column, so
// the page's size depends on the number of targets, never on the rows.
#include "report/report_page.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/utf.h"
#include "platform/version.h"
#include "report/day_detail.h"
#include "report/day_stats.h"
#include "report/detail_view_script.h"

namespace morvane {

namespace {

constexpr const char* kBandColour = "#8fb8ea";
constexpr const char* kMedianColour = "#1d4f9c";
constexpr const char* kLossColour = "#e0201b";
constexpr const char* kWarnColour = "#ef8a00";
constexpr const char* kClipColour = "#7b1fa2";
constexpr int32_t kClipMark = 7;  // height of the triangles above the plot that mark answers above the scale
constexpr int32_t kMinScaleMs = 10;
// The largest scale: above any answer the log can hold (nine digits), and
// still an int32_t, whatever the threshold.
constexpr int64_t kMaxScaleMs = 2'000'000'000;

constexpr const char* kStyle =
    "body{font:14px/1.45 sans-serif;margin:16px 20px;color:#1b1f24;background:#fff}"
    "h1{font-size:20px;margin:0 0 4px}"
    ".meta,.legend{color:#555;margin:0 0 6px;font-size:13px}"
    ".note{background:#fff4d6;border:1px solid #e8c66a;padding:6px 10px;max-width:990px}"
    "section{margin:18px 0 6px}"
    "h2{font-size:16px;margin:0}"
    ".host{color:#666;font-weight:normal;font-size:13px;margin-left:8px}"
    ".summary{margin:3px 0 4px;font-size:13px;max-width:1020px}"
    ".summary b{font-weight:600}"
    "svg{display:block}"
    "nav.days{float:right;font-size:13px;margin:3px 0 0}nav.days a{margin-left:14px}"
    "svg text{font:11px sans-serif;fill:#555}";

// printf onto the end of a std::string; texts from outside never pass through here.
void AppendV(std::string& out, const char* format, va_list args) {
    char buffer[256];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n > 0 && static_cast<size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(n));
    } else if (n > 0) {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}

void Append(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendV(out, format, args);
    va_end(args);
}

// The plot's y coordinate of `ms` on a scale of `scale_ms`, clipped to the plot.
double PlotY(int64_t ms, int64_t scale_ms) {
    const double v = static_cast<double>(std::min(ms, scale_ms));
    return kPlotTop + kPlotHeight - v * kPlotHeight / static_cast<double>(scale_ms);
}

// Calls emit(x, width) for every run of consecutive columns that `hit`
// selects, x being the plot x of the run's first column.
template <class Hit, class Emit>
void ForEachRun(const std::vector<ChartColumn>& columns, Hit hit, Emit emit) {
    for (size_t c = 0; c < columns.size();) {
        if (!hit(columns[c])) {
            ++c;
            continue;
        }
        size_t end = c;
        while (end < columns.size() && hit(columns[end])) ++end;
        emit(kPlotLeft + static_cast<int32_t>(c), static_cast<int32_t>(end - c));
        c = end;
    }
}

// The axis steps in 64 bits: at the largest scale the last step passes INT32_MAX.
void AppendAxes(std::string& svg, int64_t scale_ms) {
    const int32_t plot_bottom = kPlotTop + kPlotHeight;
    Append(svg, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#f7f9fc\" stroke=\"#c9d1dc\"/>", kPlotLeft,
           kPlotTop, kChartColumns, kPlotHeight);
    // Scales are 1, 2 or 5 times a power of ten: fifths, quarters, fifths.
    int64_t lead = scale_ms;
    while (lead >= 10) lead /= 10;
    const int64_t step = lead == 2 ? scale_ms / 4 : scale_ms / 5;
    svg += "<path class=\"grid\" stroke=\"#e1e6ee\" d=\"";
    for (int64_t v = step; v < scale_ms; v += step) Append(svg, "M%d %.0fh%d", kPlotLeft, PlotY(v, scale_ms), kChartColumns);
    svg += "\"/>";
    for (int64_t v = 0; v <= scale_ms; v += step) {
        Append(svg, "<text x=\"%d\" y=\"%.0f\" text-anchor=\"end\">%lld</text>", kPlotLeft - 4, PlotY(v, scale_ms) + 4,
               static_cast<long long>(v));
    }
    Append(svg, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">ms</text>", kPlotLeft - 4, kPlotTop - 10);
    const int32_t tick_top = plot_bottom + kLossStrip;
    svg += "<path class=\"hours\" stroke=\"#8a94a3\" d=\"";
    for (int32_t hour = 0; hour <= 24; ++hour) Append(svg, "M%d.5 %dv4", kPlotLeft + hour * kChartColumns / 24, tick_top);
    svg += "\"/>";
    for (int32_t hour = 0; hour <= 24; hour += 3) {
        Append(svg, "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">%02d:00</text>", kPlotLeft + hour * kChartColumns / 24,
               tick_top + 16, hour);
    }
}

void AppendChart(std::string& out, const ReportSection& section, const DaySummary& summary,
                 const std::vector<ChartColumn>& columns) {
    const int64_t scale = ChartScaleMs(summary.p99_ms, section.warn_ms);
    const int32_t plot_bottom = kPlotTop + kPlotHeight;

    Append(out, "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">",
           kSvgWidth, kSvgHeight, kSvgWidth, kSvgHeight);
    out += "<title>";
    out += HtmlEscape(section.label);
    out += "</title>";
    AppendAxes(out, scale);

    // The min-max band: one vertical stroke per column, at least a pixel tall.
    Append(out, "<path class=\"band\" stroke=\"%s\" stroke-width=\"1\" d=\"", kBandColour);
    for (size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].answered == 0) continue;
        // A column wholly above the scale keeps its pixel at the top of the plot.
        const double bottom = std::max(PlotY(columns[c].min_ms, scale), kPlotTop + 1.0);
        const double top = std::min(PlotY(columns[c].max_ms, scale), bottom - 1.0);
        Append(out, "M%d.5 %.1fV%.1f", kPlotLeft + static_cast<int32_t>(c), bottom, top);
    }
    out += "\"/>";

    // The median: a line through the columns' centres, broken where nothing answered.
    Append(out, "<path class=\"median\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" d=\"", kMedianColour);
    for (size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].answered == 0) continue;
        const int32_t x = kPlotLeft + static_cast<int32_t>(c);
        const double y = PlotY(columns[c].median_ms, scale);
        if (c == 0 || columns[c - 1].answered == 0) Append(out, "M%d %.1f", x, y);
        Append(out, "L%d.5 %.1f", x, y);
        if (c + 1 == columns.size() || columns[c + 1].answered == 0) Append(out, "L%d %.1f", x + 1, y);
    }
    out += "\"/>";

    if (section.warn_ms > 0 && section.warn_ms <= scale) {
        Append(out, "<path class=\"warn\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\" stroke-dasharray=\"6 4\" d=\"M%d %.0fh%d\"/>",
               kWarnColour, kPlotLeft, PlotY(section.warn_ms, scale), kChartColumns);
    }
    Append(out, "<path class=\"clip\" fill=\"%s\" d=\"", kClipColour);
    // A triangle above each run of clipped columns, a little wider than the run.
    ForEachRun(columns, [scale](const ChartColumn& c) { return c.max_ms > scale; },
               [&out](int32_t x, int32_t width) {
                   Append(out, "M%d %dh%dl-%.1f -%dz", x - 3, kPlotTop - 1, width + 6, (width + 6) / 2.0, kClipMark);
               });
    out += "\"/>";
    Append(out, "<path class=\"loss\" fill=\"%s\" d=\"", kLossColour);
    ForEachRun(columns, [](const ChartColumn& c) { return c.lost > 0; }, [&out, plot_bottom](int32_t x, int32_t width) {
        Append(out, "M%d %dh%dv%dh-%dz", x, plot_bottom, width, kLossStrip, width);
    });
    out += "\"/></svg>";
}

void AppendStat(std::string& out, const std::string& name, const char* key, const std::string& value) {
    out += name;
    out += " <b data-stat=\"";
    out += key;
    out += "\">";
    out += value;
    out += "</b>";
}

std::string Format(const char* format, ...) {
    std::string out;
    va_list args;
    va_start(args, format);
    AppendV(out, format, args);
    va_end(args);
    return out;
}

void AppendSummary(std::string& out, const ReportSection& section, const DaySummary& s, Language language) {
    const char* sep = " &middot; ";
    const auto name = [language](TextId id) { return PageText(language, id); };
    out += "<p class=\"summary\">";
    AppendStat(out, name(TextId::kDayStatSamples), "samples", Format("%llu", static_cast<unsigned long long>(s.samples)));
    out += sep;
    const double lost_percent = s.samples > 0 ? 100.0 * static_cast<double>(s.lost) / static_cast<double>(s.samples) : 0.0;
    AppendStat(out, name(TextId::kDayStatLost), "lost",
               Format("%llu (%.2f %%)", static_cast<unsigned long long>(s.lost), lost_percent));
    out += sep;
    if (s.min_ms >= 0) {
        AppendStat(out, name(TextId::kDayStatSpread), "spread",
                   Format("%d / %d / %d / %d / %d ms", s.min_ms, s.median_ms, s.p95_ms, s.p99_ms, s.max_ms));
        out += sep;
        AppendStat(out, name(TextId::kDayStatMean), "mean", Format("%.1f ms", s.mean_ms));
        out += sep;
        AppendStat(out, name(TextId::kDayStatJitter), "jitter", Format("%.1f ms", s.jitter_ms));
    } else {
        AppendStat(out, name(TextId::kDayStatAnswered), "spread", name(TextId::kPageNone));
    }
    out += sep;
    AppendStat(out, PageText(language, TextId::kDayStatSlow, {std::to_string(section.warn_ms)}), "slow",
               ClockText(s.slow_ms));
    out += sep;
    if (s.outage_samples > 0) {
        AppendStat(out, name(TextId::kDayStatOutage), "outage",
                   PageText(language, TextId::kDayOutageValue,
                            {std::to_string(s.outage_samples), ClockText(s.outage_start_ms), ClockText(s.outage_end_ms)}));
    } else {
        AppendStat(out, name(TextId::kDayStatOutage), "outage", name(TextId::kPageNone));
    }
    out += "</p>";
}

// U+202A-U+202E and U+2066-U+2069 at the start of `text`: embeddings,
// overrides and isolates, with which a label could reverse the text after it.
bool IsBidiControl(std::string_view text) {
    if (text.size() < 3 || text[0] != '\xE2') return false;
    const auto second = static_cast<unsigned char>(text[1]);
    const auto third = static_cast<unsigned char>(text[2]);
    return (second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Links to the neighbouring days and the overview, all relative: the pages
// lie side by side in the log folder.
void AppendNavigation(std::string& out, const ReportPage& page) {
    if (page.prev_day.empty() && page.next_day.empty() && !page.overview) return;
    out += "<nav class=\"days\">";
    if (!page.prev_day.empty()) {
        const std::string day = HtmlEscape(page.prev_day);
        out += "<a id=\"prev-day\" href=\"report-" + day + ".html\">&larr; " + day + "</a> ";
    }
    if (page.overview) {
        out += "<a id=\"overview\" href=\"report-overview.html\">" + PageText(page.language, TextId::kDayLastThirtyDays) +
               "</a> ";
    }
    if (!page.next_day.empty()) {
        const std::string day = HtmlEscape(page.next_day);
        out += "<a id=\"next-day\" href=\"report-" + day + ".html\">" + day + " &rarr;</a>";
    }
    out += "</nav>\n";
}

// The day's route checks as links, each by its time and, for a check after a
// down, the label folder it was for.
void AppendRoutePages(std::string& out, const ReportPage& page) {
    if (page.route_pages.empty()) return;
    out += "<p class=\"routes\">" + PageText(page.language, TextId::kDayRouteChecks);
    const std::string prefix = "route-" + page.day + "-";
    for (const std::string& name : page.route_pages) {
        // "route-YYYY-MM-DD-HHMMSS[-label].html"
        if (name.size() < prefix.size() + 6 + 5 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string clock = name.substr(prefix.size(), 6);
        const size_t rest = prefix.size() + 6;
        const std::string label =
            name.size() > rest + 5 && name[rest] == '-' ? name.substr(rest + 1, name.size() - rest - 6) : std::string();
        out += " <a class=\"route\" href=\"" + HtmlEscape(UrlPathEscape(name)) + "\">" + clock.substr(0, 2) + ":" + clock.substr(2, 2) +
               ":" + clock.substr(4, 2) + "</a>";
        if (!label.empty()) out += " (" + HtmlEscape(label) + ")";
    }
    out += "</p>\n";
}

// One of our own texts as a JSON string that may stand inside a <script>
// element: "<", ">" and "&" as Unicode escapes (no "</script>"), quotes and
// control bytes escaped.
std::string ScriptJsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
            out += Format("\\u%04x", byte);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The detail view's words in the page's language, for its script.
void AppendDetailTexts(std::string& out, Language language) {
    const std::pair<const char*, TextId> texts[] = {{"hint", TextId::kDetailHint},
                                                    {"whole_day", TextId::kDetailWholeDay},
                                                    {"lost", TextId::kDetailLost},
                                                    {"alt", TextId::kDetailAlt},
                                                    {"none", TextId::kDetailNone},
                                                    {"warn_above", TextId::kDetailWarnAbove}};
    out += "<script type=\"application/json\" id=\"detail-texts\">{";
    for (const auto& [key, id] : texts) {
        if (out.back() != '{') out += ',';
        out += ScriptJsonString(key) + ":" + ScriptJsonString(TextUtf8(language, id));
    }
    out += "}</script>\n";
}

}  // namespace

std::string UrlPathEscape(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::string HtmlEscape(std::string_view raw) {
    // Ill-formed UTF-8 from a file becomes U+FFFD first, so the page stays UTF-8.
    const bool valid = IsValidUtf8(raw);
    const std::string repaired = valid ? std::string() : Utf16ToUtf8(Utf8ToUtf16(raw));
    const std::string_view text = valid ? raw : std::string_view(repaired);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsBidiControl(text.substr(i))) {
            out += kReplacement;
            i += 2;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                // Control bytes have no business in a page; NUL even ends text in some readers.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                    out += "&#xFFFD;";
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

std::string PageHead(Language language, std::string_view title, std::string_view style, std::string_view script_hash,
                     std::string_view body_attributes) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"" + std::string(LanguageTag(language)) + "\"><head><meta charset=\"utf-8\">\n";
    // Nothing may be fetched and no script may run but the page's own, whatever ends up in the text.
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'";
    if (!script_hash.empty()) {
        out += "; script-src '";
        out += script_hash;
        out += "'";
    }
    out += "\">\n<title>" + HtmlEscape(title) + "</title>\n<style>";
    out += style;
    out += "</style></head>\n<body";
    out += body_attributes;
    out += ">\n";
    return out;
}

std::string PageText(Language language, TextId id, std::initializer_list<std::string_view> markup) {
    // Element content only: quotes stay as they are ("day's").
    std::string escaped;
    for (const char c : TextUtf8(language, id)) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped += c;
        }
    }
    return FormatPattern(escaped, markup);
}

std::string PageFoot() {
    return "<p class=\"foot\" style=\"color:#888;font-size:12px;margin-top:24px\">Morvane " + std::string(kVersion) +
           "</p>\n</body></html>\n";
}

int32_t ChartScaleMs(int32_t p99_ms, int32_t warn_ms) {
    double top = p99_ms > 0 ? p99_ms * 1.2 : 0.0;
    if (warn_ms > 0 && (p99_ms <= 0 || warn_ms <= 3 * static_cast<int64_t>(p99_ms))) top = std::max(top, warn_ms * 1.2);
    top = std::max(top, static_cast<double>(kMinScaleMs));
    // Stops at the largest scale: a threshold above it then has no line, as
    // one far above the traffic has none.
    for (int64_t power = 1; power <= kMaxScaleMs; power *= 10) {
        for (const int64_t lead : {1, 2, 5}) {
            const int64_t scale = lead * power;
            if (scale >= kMaxScaleMs || static_cast<double>(scale) >= top) return static_cast<int32_t>(std::min(scale, kMaxScaleMs));
        }
    }
    return static_cast<int32_t>(kMaxScaleMs);
}

std::string ClockText(int64_t ms) {
    const int64_t seconds = ms / 1000;
    return Format("%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
}

std::string BuildReportPage(const ReportPage& page) {
    const Language language = page.language;
    // The detail view's data: kept with reduced sections, else made from the samples here.
    DayDetail made;
    if (page.detail_timeline.empty()) {
        std::vector<const std::vector<DaySample>*> samples;
        for (const ReportSection& section : page.sections) samples.push_back(&section.samples);
        made = EncodeDayDetail(samples);
    }
    const std::string& timeline = page.detail_timeline.empty() ? made.timeline : page.detail_timeline;
    const auto detail_of = [&](size_t i) -> const std::string& {
        return page.detail_timeline.empty() ? made.sections[i] : page.sections[i].detail;
    };
    std::string out;
    out.reserve(8192 + page.sections.size() * 48 * 1024 + timeline.size());
    const bool script = !timeline.empty();
    out += PageHead(language, FormatTextUtf8(language, TextId::kDayPageTitle, {page.day}), kStyle,
                    script ? kDetailViewScriptHash : std::string_view(), " data-day=\"" + HtmlEscape(page.day) + "\"");
    AppendNavigation(out, page);
    out += "<h1>" + PageText(language, TextId::kDayHeading, {"<span id=\"day\">" + HtmlEscape(page.day) + "</span>"}) +
           "</h1>\n";
    out += "<p class=\"meta\">" +
           PageText(language, TextId::kPageGenerated, {"<span id=\"generated\">" + HtmlEscape(page.generated) + "</span>"}) +
           " &middot; " + PageText(language, TextId::kDaySkipped, {Format("<span id=\"skipped\">%llu</span>",
                                                                          static_cast<unsigned long long>(page.skipped))}) +
           "</p>\n";
    AppendRoutePages(out, page);
    const auto swatch = [](const char* colour, const char* glyph) {
        return Format("<span style=\"color:%s\">%s</span>", colour, glyph);
    };
    out += "<p class=\"legend\">" +
           PageText(language, TextId::kDayLegend,
                    {std::to_string(kMsPerDay / 1000 / kChartColumns), swatch(kBandColour, "&#9608;"),
                     swatch(kMedianColour, "&#9472;"), swatch(kLossColour, "&#9644;"), swatch(kWarnColour, "&#9476;"),
                     swatch(kClipColour, "&#9644;")}) +
           "</p>\n";
    if (page.unreadable_files > 0) {
        out += "<p class=\"note\" id=\"unreadable-files\">" +
               PageText(language, TextId::kDayUnreadableFiles,
                        {Format("<span id=\"unreadable-count\">%llu</span>",
                                static_cast<unsigned long long>(page.unreadable_files))}) +
               "</p>\n";
    }
    if (!page.logging) {
        out += "<p class=\"note\" id=\"logging-off\">" + PageText(language, TextId::kDayLoggingOff) + "</p>\n";
    }
    const bool any_rows = std::any_of(page.sections.begin(), page.sections.end(), [](const ReportSection& s) {
        return s.reduced ? s.summary.samples > 0 : !s.samples.empty();
    });
    if (!any_rows) out += "<p class=\"note\" id=\"no-rows\">" + PageText(language, TextId::kDayNoRows) + "</p>\n";

    for (size_t i = 0; i < page.sections.size(); ++i) {
        const ReportSection& section = page.sections[i];
        out += Format("<section class=\"target\" data-warn=\"%d\"><h2>", section.warn_ms) + HtmlEscape(section.label);
        if (!section.host.empty()) out += "<span class=\"host\">" + HtmlEscape(section.host) + "</span>";
        if (!section.configured) out += "<span class=\"host\">" + PageText(language, TextId::kPageNotInConfig) + "</span>";
        out += "</h2>\n";
        if (section.reduced ? section.summary.samples == 0 : section.samples.empty()) {
            out += "<p class=\"summary\">" + PageText(language, TextId::kDayNoRowsForTarget) + "</p></section>\n";
            continue;
        }
        const DaySummary summary = section.reduced ? section.summary : SummarizeDay(section.samples, section.warn_ms);
        AppendSummary(out, section, summary, language);
        out += "\n";
        AppendChart(out, section, summary,
                    section.reduced ? section.columns : ReduceToColumns(section.samples, kChartColumns));
        if (script && !detail_of(i).empty()) {
            // A data block: never run, and Base64 holds nothing that could end it.
            out += "\n<script type=\"application/x-morvane-samples\" class=\"samples\">" + detail_of(i) + "</script>";
        }
        out += "</section>\n";
    }
    if (script) {
        out += "<script type=\"application/x-morvane-times\" id=\"times\">" + timeline + "</script>\n";
        AppendDetailTexts(out, language);
        out += "<script>";
        out += kDetailViewScript;
        out += "</script>\n";
    }
    out += PageFoot();
    return out;
}

}  // namespace morvane
