// Composes a channel's message from notices: the title by the worst news,
// one line per item with its own time and figures, worded with the tray's
// own texts; and cuts it to a channel's size by whole lines.
#include "notice/chat_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "notice/alert_notice.h"
#include "platform/civil_day.h"
#include "platform/utf.h"

namespace morvane {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

struct LocalTime {
    CivilDay day = 0;
    int64_t second_of_day = 0;
};

LocalTime ToLocal(int64_t unix_ms, int32_t utc_offset_minutes) {
    const int64_t local_seconds = FloorDiv(unix_ms, 1000) + int64_t{utc_offset_minutes} * 60;
    LocalTime local;
    local.day = FloorDiv(local_seconds, kSecondsPerDay);
    local.second_of_day = local_seconds - local.day * kSecondsPerDay;
    return local;
}

std::string ClockText(int64_t second_of_day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(second_of_day / 3600),
                  static_cast<int>(second_of_day / 60 % 60), static_cast<int>(second_of_day % 60));
    return text;
}

// "+08:00", "-03:30", "+00:00".
std::string OffsetText(int32_t utc_offset_minutes) {
    const int32_t magnitude = utc_offset_minutes < 0 ? -utc_offset_minutes : utc_offset_minutes;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", utc_offset_minutes < 0 ? '-' : '+',
                  static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
    return text;
}

std::u16string Number(int64_t value) {
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return WidenAscii(std::string_view(buf, static_cast<size_t>(result.ptr - buf)));
}

// Which news names the message, the worst first; indexed by NoticeKind.
constexpr std::array<int, 10> kSeverity = {
    0,  // down
    6,  // up
    1,  // lossy
    7,  // loss normal
    2,  // slow
    8,  // normal
    3,  // route
    4,  // metrics
    5,  // logs
    9,  // test
};
constexpr std::array<TextId, 10> kTitles = {
    TextId::kNoticeTitleDown,     TextId::kNoticeTitleUp,     TextId::kNoticeTitleLossy, TextId::kNoticeTitleLossNormal,
    TextId::kNoticeTitleSlow,     TextId::kNoticeTitleNormal, TextId::kRouteNoticeTitle, TextId::kMetricsTitle,
    TextId::kLogsNotDeletedTitle, TextId::kChatTitleTest,
};
constexpr std::array<TextId, 10> kSentences = {
    TextId::kNoticeDown, TextId::kNoticeUp,     TextId::kNoticeLossy,     TextId::kNoticeLossNormal,
    TextId::kNoticeSlow, TextId::kNoticeNormal, TextId::kRouteNoticeLine, TextId::kCount,
    TextId::kCount,      TextId::kCount,
};

// The target as a reader knows it: its label, and the host when it says more.
std::u16string Who(const NoticeItem& item, Language language) {
    const std::u16string host = Utf8ToUtf16(item.host);
    if (item.label.empty()) return host;
    if (host.empty() || host == item.label) return item.label;
    return FormatText(language, TextId::kChatWho, {item.label, host});
}

std::u16string Sentence(const NoticeItem& item, Language language) {
    switch (item.kind) {
        case NoticeKind::kMetrics:
        case NoticeKind::kLogs:
        case NoticeKind::kTest: return item.detail;
        case NoticeKind::kUp:
            return FormatText(language, TextId::kNoticeUp,
                              {Who(item, language), FormatDownTime(item.down_ms, language)});
        case NoticeKind::kRoute:
            return FormatText(language, TextId::kRouteNoticeLine, {Who(item, language), item.route});
        default: {
            const auto index = static_cast<size_t>(item.kind);
            if (index >= kSentences.size()) return {};
            return FormatText(language, kSentences[index], {Who(item, language)});
        }
    }
}

// The figures a reader needs to judge the news: how long it has been down,
// the latest round trip, the window's loss and where a route's answers end.
std::vector<std::u16string> Figures(const NoticeItem& item, Language language) {
    std::vector<std::u16string> figures;
    switch (item.kind) {
        case NoticeKind::kRoute:
        case NoticeKind::kMetrics:
        case NoticeKind::kLogs:
        case NoticeKind::kTest: return figures;
        case NoticeKind::kDown:
            // The latest sample of a down target is lost by definition.
            if (item.down_ms >= 0)
                figures.push_back(
                    FormatText(language, TextId::kChatFigureDownFor, {FormatDownTime(item.down_ms, language)}));
            break;
        default:
            if (item.rtt_ms >= 0) {
                figures.push_back(FormatText(language, TextId::kChatFigureRtt, {Number(item.rtt_ms)}));
            } else {
                figures.emplace_back(Text(language, TextId::kChatFigureLostProbe));
            }
            break;
    }
    if (item.loss_ratio >= 0.0)
        figures.push_back(FormatText(language, TextId::kChatFigureLoss, {WidenAscii(PercentText(item.loss_ratio))}));
    if (item.kind == NoticeKind::kDown && !item.route.empty()) figures.push_back(item.route);
    return figures;
}

// A line stays one line whatever a label or a detail holds.
std::string OneLine(std::u16string_view text) {
    std::string line = Utf16ToUtf8(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return line;
}

std::string ItemLine(const NoticeItem& item, const Notice& notice, Language language) {
    std::u16string text = Sentence(item, language);
    const std::vector<std::u16string> figures = Figures(item, language);
    for (size_t i = 0; i < figures.size(); ++i) {
        text += Text(language, i == 0 ? TextId::kChatFiguresLead : TextId::kChatFigureSeparator);
        text += figures[i];
    }
    return ClockText(ToLocal(notice.unix_ms, notice.utc_offset_minutes).second_of_day) + " " + OneLine(text);
}

std::string MoreLinesText(size_t count, Language language) {
    if (count == 1) return TextUtf8(language, TextId::kChatOneMoreLine);
    return Utf16ToUtf8(FormatText(language, TextId::kChatMoreLines, {Number(static_cast<int64_t>(count))}));
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest start of `text` that ends at a UTF-8 boundary and `fits`
// (which holds for a start whenever it holds for a longer one).
std::string_view LongestFittingStart(std::string_view text, const std::function<bool(std::string_view)>& fits) {
    const auto boundary_at_or_before = [text](size_t end) {
        while (end > 0 && end < text.size() && IsContinuationByte(text[end])) --end;
        return end;
    };
    size_t low = 0;
    size_t high = text.size();
    while (low < high) {
        const size_t mid = low + (high - low + 1) / 2;
        if (fits(text.substr(0, boundary_at_or_before(mid)))) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    const std::string_view start = text.substr(0, boundary_at_or_before(low));
    return fits(start) ? start : std::string_view();
}

}  // namespace

std::string Rfc3339Time(int64_t unix_ms, int32_t utc_offset_minutes) {
    const LocalTime local = ToLocal(unix_ms, utc_offset_minutes);
    return CivilDayText(local.day) + "T" + ClockText(local.second_of_day) + OffsetText(utc_offset_minutes);
}

std::string PercentText(double ratio) {
    const double percent = std::clamp(ratio, 0.0, 1.0) * 100.0;
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, percent, std::chars_format::fixed, 1);
    std::string text(buf, result.ptr);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return text;
}

ChatMessage BuildChatMessage(const std::vector<Notice>& notices, const MessageContext& context) {
    const Language language = context.language;
    ChatMessage message;
    const Notice* newest = nullptr;
    size_t worst = kSeverity.size();  // a kind's index
    for (const Notice& notice : notices) {
        if (newest == nullptr || notice.unix_ms >= newest->unix_ms) newest = &notice;
        for (const NoticeItem& item : notice.items) {
            const auto kind = static_cast<size_t>(item.kind);
            if (kind >= kSeverity.size()) continue;
            if (worst == kSeverity.size() || kSeverity[kind] < kSeverity[worst]) worst = kind;
            message.lines.push_back(ItemLine(item, notice, language));
        }
    }
    const TextId title = worst < kTitles.size() ? kTitles[worst] : TextId::kChatTitleTest;
    message.title =
        OneLine(FormatText(language, TextId::kChatTitle, {Utf8ToUtf16(context.computer), Text(language, title)}));
    if (newest != nullptr) {
        const LocalTime local = ToLocal(newest->unix_ms, newest->utc_offset_minutes);
        message.time = CivilDayText(local.day) + " " + ClockText(local.second_of_day) + " UTC" +
                       OffsetText(newest->utc_offset_minutes);
    }
    return message;
}

std::string JoinWithinLimit(std::string_view head, const std::vector<std::string>& lines, std::string_view separator,
                            size_t limit, const TextMeasure& measure, Language language) {
    const size_t head_size = measure(head);
    const size_t separator_size = measure(separator);
    std::vector<size_t> line_sizes;
    line_sizes.reserve(lines.size());
    size_t total = head_size;
    for (const std::string& line : lines) {
        line_sizes.push_back(measure(line));
        total += separator_size + line_sizes.back();
    }
    const auto joined = [&](size_t kept, std::string_view more) {
        std::string text(head);
        for (size_t i = 0; i < kept; ++i) {
            text += separator;
            text += lines[i];
        }
        if (!more.empty()) {
            text += separator;
            text += more;
        }
        return text;
    };
    if (total <= limit) return joined(lines.size(), {});

    // Keep as many whole lines from the start as fit beside the count of the rest.
    size_t kept_size = head_size;
    size_t best = 0;
    bool any_fits = false;
    for (size_t kept = 0; kept < lines.size(); ++kept) {
        if (kept > 0) kept_size += separator_size + line_sizes[kept - 1];
        const size_t size = kept_size + separator_size + measure(MoreLinesText(lines.size() - kept, language));
        if (size > limit) break;
        best = kept;
        any_fits = true;
    }
    if (any_fits && best > 0) return joined(best, MoreLinesText(lines.size() - best, language));

    // Not even the first line fits whole: as much of it as fits, then the count of the rest.
    if (!lines.empty()) {
        const std::string more = lines.size() > 1 ? MoreLinesText(lines.size() - 1, language) : std::string();
        const size_t rest =
            head_size + separator_size + measure(kEllipsis) + (more.empty() ? 0 : separator_size + measure(more));
        const std::string_view start =
            rest > limit ? std::string_view() : LongestFittingStart(lines.front(), [&](std::string_view piece) {
                return rest + measure(piece) <= limit;
            });
        if (!start.empty()) {
            std::string text(head);
            text += separator;
            text += start;
            text += kEllipsis;
            if (!more.empty()) {
                text += separator;
                text += more;
            }
            return text;
        }
    }
    if (any_fits) return joined(0, MoreLinesText(lines.size(), language));
    // A head too long on its own (a computer name of thousands of characters).
    return std::string(LongestFittingStart(head, [&](std::string_view piece) { return measure(piece) <= limit; }));
}

}  // namespace morvane
