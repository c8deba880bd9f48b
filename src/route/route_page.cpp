// The HTML text of a route check. Each hop row carries its numbers in data-
// attributes as well, so a test reads them without parsing the shown text.
// A run of hops at the end that never answered is one row: past a router
// that drops everything, the tracer may have probed many more.
#include "route/route_page.h"

#include <cstdio>

#include "report/report_page.h"

namespace morvane {

namespace {

// Builds the HTML page of a route check from finished route tables. BuildRoutePage writes the
// head, the meta line and the legend, then AppendTable adds a section per table, and AppendRow
// adds its rows to the same output string. Labels, hosts, addresses and names are escaped where
// they are inserted, while wording comes through PageText, which escapes its own text but inserts
// markup pieces unchanged. The colours here serve both the style sheet and the legend, so the two
// stay alike.
constexpr const char* kLossStartColour = "#ffcdc8";
constexpr const char* kNoReplyColour = "#ececec";
constexpr const char* kHeaderColour = "#dbe3ee";

std::string RouteStyle() {
    std::string style =
        "body{font:14px/1.45 sans-serif;margin:16px 20px;color:#1b1f24;background:#fff}"
        "h1{font-size:20px;margin:0 0 4px}"
        ".meta,.legend{color:#555;margin:0 0 6px;font-size:13px}"
        "section{margin:18px 0 6px}"
        "h2{font-size:16px;margin:0}"
        ".host{color:#666;font-weight:normal;font-size:13px;margin-left:8px}"
        ".line{margin:3px 0 6px;font-size:13px;font-weight:600}"
        "table{border-collapse:collapse;font-size:13px}"
        "th,td{height:22px;line-height:22px;padding:0 10px;white-space:nowrap;text-align:right}"
        "th:nth-child(2),td:nth-child(2){text-align:left;min-width:280px}"
        ".name{color:#666}"
        "tr.no-reply td,tr.silent td{color:#777;font-style:italic}"
        "span.limited{color:#8a8a8a}"
        ".note{color:#8a8a8a;font-style:italic;margin-left:8px}";
    style += std::string("th{background:") + kHeaderColour + ";font-weight:600}";
    style += std::string("tr.no-reply{background:") + kNoReplyColour + "}";
    // Kept after the no-reply rule: both set the row's background with equal weight, so a row with
    // both classes takes the colour of the later one.
    style += std::string("tr.loss-start{background:") + kLossStartColour + "}";
    return style;
}

// The format must take exactly one double, and a result beyond 63 characters would be cut.
std::string Printf(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// A negative time means that there is none and shows as a dash; 0 is a real time and shows as a
// number.
std::string Ms(int32_t ms) { return ms < 0 ? "&ndash;" : std::to_string(ms); }

// These words go into data-verdict and do not follow the page's language, so a reader of the
// attribute can rely on them.
const char* VerdictName(RouteVerdict verdict) {
    switch (verdict) {
        case RouteVerdict::kClean: return "clean";
        case RouteVerdict::kLoss: return "loss";
        case RouteVerdict::kHostSilent: return "host-silent";
        case RouteVerdict::kNoAnswer: return "no-answer";
        case RouteVerdict::kUnreachable: return "unreachable";
        case RouteVerdict::kNotReached: return "not-reached";
        case RouteVerdict::kNoAddress: return "no-address";
    }
    return "";
}

// "198.18.1.1 (edge.example) 70 %, 198.18.2.1 30 %": shares only where the hop
// answered from more than one address.
std::string AddressCell(const RouteHop& hop) {
    std::string cell;
    for (const HopAddress& a : hop.addresses) {
        if (!cell.empty()) cell += ", ";
        // The share is always in data-share, but is shown only next to other addresses: a lone
        // address would just read 100 % or so.
        const std::string share = std::to_string(a.share_percent);
        cell += "<span class=\"addr\" data-share=\"" + share + "\">" + HtmlEscape(a.address);
        if (!a.name.empty()) cell += " <span class=\"name\">(" + HtmlEscape(a.name) + ")</span>";
        if (hop.addresses.size() > 1) cell += " " + share + " %";
        cell += "</span>";
    }
    return cell;
}

// One row: `first`..`last` of the table's hops (one hop, or the silent run at the end).
void AppendRow(std::string& out, const RouteTable& table, size_t first, size_t last, Language language) {
    // The merged row takes its times and flags from the first hop alone; only sent and lost are
    // summed. Three silent hops with 10 probes each give 30 sent, 30 lost and 100.0 percent.
    const RouteHop& hop = table.hops[first];
    int32_t sent = 0;
    int32_t lost = 0;
    for (size_t i = first; i <= last; ++i) {
        sent += table.hops[i].sent;
        lost += table.hops[i].lost;
    }
    // A row with nothing sent gets 0 percent instead of a division by zero.
    const double lost_percent = sent > 0 ? 100.0 * lost / sent : 0.0;
    // silent_from is a hop number counted from 1, and 0 means that no silent run ends the table.
    const bool silent_run = table.silent_from > 0 && hop.ttl >= table.silent_from;
    std::string classes = "hop";
    if (hop.no_reply) classes += " no-reply";
    if (silent_run) classes += " silent";
    if (table.loss_start == hop.ttl) classes += " loss-start";
    // The first hop's flag says nothing about the others, so a merged row is not marked as
    // limited.
    const bool limited = hop.limited && last == first;
    if (limited) classes += " limited";
    // The attributes hold the raw values, so a missing time stays a negative number here while its
    // cell shows a dash. Of 3 probes with 1 lost, the attribute says 33.3 and the cell 33 %.
    out += "<tr class=\"" + classes + "\" data-ttl=\"" + std::to_string(hop.ttl) + "\" data-ttl-last=\"" +
           std::to_string(table.hops[last].ttl) + "\" data-sent=\"" + std::to_string(sent) + "\" data-lost=\"" +
           std::to_string(lost) + "\" data-lost-percent=\"" + Printf("%.1f", lost_percent) + "\" data-last=\"" +
           std::to_string(hop.last_ms) + "\" data-min=\"" + std::to_string(hop.min_ms) + "\" data-avg=\"" +
           Printf("%.1f", hop.avg_ms) + "\" data-max=\"" + std::to_string(hop.max_ms) + "\" data-jitter=\"" +
           Printf("%.1f", hop.jitter_ms) + "\">";
    // The same silent run is worded differently, and shows no loss figure, when the verdict puts
    // it down to the host ignoring echo.
    const bool host_silence = silent_run && table.verdict == RouteVerdict::kHostSilent;
    out += "<td>" + std::to_string(hop.ttl);
    if (last > first) out += "&ndash;" + std::to_string(table.hops[last].ttl);
    out += "</td><td>";
    // Tested first, so a hop that is both no-reply and in the silent run gets the no-reply
    // wording.
    if (hop.no_reply) {
        out += PageText(language, TextId::kRouteNoReplyRow);
    } else if (host_silence) {
        out += PageText(language, TextId::kRouteHostSilentRow);
    } else if (silent_run) {
        out += PageText(language, TextId::kRouteSilentRow);
    } else {
        out += AddressCell(hop);
        if (limited) out += "<span class=\"note\">" + PageText(language, TextId::kRouteLimitedNote) + "</span>";
    }
    out += "</td><td>" + std::to_string(sent) + "</td><td>";
    // Neither a router that does not answer its own probes nor a host that
    // ignores echo loses anything; a router that holds back some of its own
    // answers shows what it held back, in grey.
    if (hop.no_reply || host_silence) {
        out += "&ndash;";
    } else if (limited) {
        out += "<span class=\"lost limited\">" + Printf("%.0f %%", lost_percent) + "</span>";
    } else {
        out += Printf("%.0f %%", lost_percent);
    }
    out += "</td><td>" + Ms(hop.last_ms) + "</td><td>" + Ms(hop.min_ms) + "</td><td>";
    out += hop.avg_ms < 0 ? "&ndash;" : Printf("%.1f", hop.avg_ms);
    out += "</td><td>" + Ms(hop.max_ms) + "</td><td>";
    // Judged by the minimum, not by the jitter itself: a hop with times may have a true jitter of
    // 0.0, while one without times gets a dash.
    out += hop.min_ms < 0 ? "&ndash;" : Printf("%.1f", hop.jitter_ms);
    out += "</td></tr>\n";
}

void AppendTable(std::string& out, const RouteTable& table, Language language) {
    out += "<section class=\"route\" data-verdict=\"" + std::string(VerdictName(table.verdict)) + "\" data-loss-start=\"" +
           std::to_string(table.loss_start) + "\" data-last-answering=\"" + std::to_string(table.last_answering) + "\">";
    out += "<h2>" + HtmlEscape(table.label);
    out += "<span class=\"host\">" + HtmlEscape(table.host) + "</span>";
    // A target given by its address would otherwise show the same text twice.
    if (!table.address.empty() && table.address != table.host) {
        out += "<span class=\"host\">" + HtmlEscape(table.address) + "</span>";
    }
    // LossStartLine returns plain text that can be escaped as a whole, so it must not carry
    // markup.
    out += "</h2>\n<p class=\"line\">" + HtmlEscape(LossStartLine(table, language)) + "</p>\n";
    // A table without hops keeps its heading and its line, and the section is closed before
    // leaving.
    if (table.hops.empty()) {
        out += "</section>\n";
        return;
    }
    out += "<table class=\"hops\"><tr>";
    for (const TextId column : {TextId::kRouteColumnHop, TextId::kRouteColumnAddress, TextId::kRouteColumnSent,
                                TextId::kRouteColumnLost, TextId::kRouteColumnLast, TextId::kRouteColumnMin,
                                TextId::kRouteColumnAvg, TextId::kRouteColumnMax, TextId::kRouteColumnJitter}) {
        out += "<th>" + PageText(language, column) + "</th>";
    }
    out += "</tr>\n";
    const size_t count = table.hops.size();
    // Turns the hop number into an index: with 10 hops and silent_from 6, tail is 5, so indexes 0
    // to 4 get a row each and 5 to 9 share one. Without a silent run tail equals count and the
    // last call is skipped. The test for 0 also keeps -1 from becoming a huge size.
    const size_t tail = table.silent_from > 0 ? static_cast<size_t>(table.silent_from - 1) : count;
    for (size_t i = 0; i < tail; ++i) AppendRow(out, table, i, i, language);
    if (tail < count) AppendRow(out, table, tail, count - 1, language);
    out += "</table></section>\n";
}

}  // namespace

std::string BuildRoutePage(const std::vector<RouteTable>& tables, const std::string& generated, Language language) {
    // The title goes in unescaped because PageHead escapes it; doing it here too would show the
    // escapes.
    std::string out = PageHead(language, FormatTextUtf8(language, TextId::kRoutePageTitle, {generated}), RouteStyle());
    // The time is escaped by hand because it is passed as a markup piece, which PageText leaves as
    // it is.
    out += "<h1>" + PageText(language, TextId::kRoutePageHeading) + "</h1>\n<p class=\"meta\">" +
           PageText(language, TextId::kPageGenerated, {"<span id=\"generated\">" + HtmlEscape(generated) + "</span>"});
    if (!tables.empty()) {
        // The first table speaks for the page, so the tables passed in should come from checks
        // with the same number of rounds.
        out += " &middot; " + PageText(language, TextId::kRouteRoundsPerHop, {std::to_string(tables.front().rounds)});
    }
    out += "</p>\n";
    // The legend's marks look like what they explain.
    const std::string highlighted = std::string("<span style=\"background:") + kLossStartColour + "\">&nbsp;" +
                                    PageText(language, TextId::kRouteLegendHighlighted) + "&nbsp;</span>";
    const std::string no_reply = std::string("<span style=\"background:") + kNoReplyColour + "\">&nbsp;" +
                                 PageText(language, TextId::kRouteLegendNoReply) + "&nbsp;</span>";
    const std::string limited = "<span class=\"limited\">" + PageText(language, TextId::kRouteLegendLimited) + "</span>";
    // The order of the pieces matters: each fills the placeholder with its number in the legend's
    // text, in every language.
    out += "<p class=\"legend\">" + PageText(language, TextId::kRouteLegend, {highlighted, no_reply, limited}) + "</p>\n";
    // An empty list still gives a complete page, with this line in place of the sections.
    if (tables.empty()) out += "<p class=\"line\" id=\"no-targets\">" + PageText(language, TextId::kRouteNoTargets) + "</p>\n";
    for (const RouteTable& table : tables) AppendTable(out, table, language);
    out += PageFoot();
    return out;
}

}  // namespace morvane
