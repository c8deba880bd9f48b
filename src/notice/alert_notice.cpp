// Composes the cycle's tray notification from its alert events: grouped by
// kind in order of severity for the reader (down, up, lossy, slow, loss normal,
// normal), a few labels per kind and a count for the rest, cut to the shell's
// limits.
#include "notice/alert_notice.h"

#include <array>
#include <cstdio>
#include <utility>

#include "platform/utf.h"

namespace morvane {

namespace {

constexpr char16_t kEllipsis = u'\u2026';

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

std::u16string Number(int64_t value) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    return WidenAscii(buf);
}

// One target's part of its kind's line.
struct Mention {
    std::u16string label;
    int64_t down_ms = 0;
};

std::u16string LabelsOf(const std::vector<Mention>& mentions, Language language) {
    std::vector<std::u16string> labels;
    labels.reserve(mentions.size());
    for (const Mention& m : mentions) labels.push_back(m.label);
    return LabelList(labels, language);
}

// "A 恢复，中断 12 秒；B 恢复，中断 3 秒；+9 恢复": each named target with its own down time.
std::u16string UpLine(const std::vector<Mention>& mentions, Language language) {
    const std::u16string_view separator = Text(language, TextId::kNoticeUpSeparator);
    std::u16string line;
    for (size_t i = 0; i < mentions.size() && i < kNoticeLabelsPerKind; ++i) {
        if (i > 0) line += separator;
        line += FormatText(language, TextId::kNoticeUp, {mentions[i].label, FormatDownTime(mentions[i].down_ms, language)});
    }
    if (mentions.size() > kNoticeLabelsPerKind) {
        line += separator;
        line += FormatText(language, TextId::kNoticeUpMore,
                           {Number(static_cast<int64_t>(mentions.size() - kNoticeLabelsPerKind))});
    }
    return line;
}

}  // namespace

std::u16string LabelList(const std::vector<std::u16string>& labels, Language language) {
    std::u16string list;
    for (size_t i = 0; i < labels.size() && i < kNoticeLabelsPerKind; ++i) {
        if (i > 0) list += Text(language, TextId::kListSeparator);
        list += labels[i];
    }
    if (labels.size() > kNoticeLabelsPerKind)
        list += FormatText(language, TextId::kListMore, {Number(static_cast<int64_t>(labels.size() - kNoticeLabelsPerKind))});
    return list;
}

std::u16string CutWithEllipsis(std::u16string text, size_t max_units) {
    if (text.size() <= max_units) return text;
    if (max_units == 0) return {};
    size_t keep = max_units - 1;  // room for the ellipsis
    if (keep > 0 && IsHighSurrogate(text[keep - 1])) --keep;
    text.resize(keep);
    // A cut just after a line break would leave the ellipsis alone on a line.
    while (!text.empty() && (text.back() == u'\n' || text.back() == u' ')) text.pop_back();
    text += kEllipsis;
    return text;
}

std::u16string FormatDownTime(int64_t down_ms, Language language) {
    if (down_ms < 0) down_ms = 0;
    const int64_t seconds = down_ms / 1000 + (down_ms % 1000 >= 500 ? 1 : 0);
    if (seconds == 0) return std::u16string(Text(language, TextId::kDurationUnderSecond));
    const int64_t hours = seconds / 3600;
    const int64_t minutes = seconds / 60 % 60;
    std::u16string text;
    if (hours > 0) text += FormatText(language, TextId::kDurationHours, {Number(hours)}) + u' ';
    if (hours > 0 || minutes > 0) text += FormatText(language, TextId::kDurationMinutes, {Number(minutes)}) + u' ';
    return text + FormatText(language, TextId::kDurationSeconds, {Number(seconds % 60)});
}

std::optional<AlertNotice> BuildAlertNotice(const std::vector<AlertEvent>& events, const std::vector<Target>& targets,
                                            Language language) {
    // Indexed by AlertKind; kLossNormal is the last kind.
    std::array<std::vector<Mention>, static_cast<size_t>(AlertKind::kLossNormal) + 1> by_kind;
    bool any = false;
    for (const AlertEvent& event : events) {
        const auto kind = static_cast<size_t>(event.kind);
        if (event.target >= targets.size() || kind >= by_kind.size()) continue;
        by_kind[kind].push_back({CutWithEllipsis(targets[event.target].label, kNoticeLabelMaxUnits), event.down_ms});
        any = true;
    }
    if (!any) return std::nullopt;

    const auto& down = by_kind[static_cast<size_t>(AlertKind::kDown)];
    const auto& up = by_kind[static_cast<size_t>(AlertKind::kUp)];
    const auto& lossy = by_kind[static_cast<size_t>(AlertKind::kLossy)];
    const auto& slow = by_kind[static_cast<size_t>(AlertKind::kSlow)];
    const auto& loss_normal = by_kind[static_cast<size_t>(AlertKind::kLossNormal)];
    const auto& normal = by_kind[static_cast<size_t>(AlertKind::kNormal)];
    // Losses before slowness: a lossy link is the worse news, a timeout costs
    // more than a slow answer.
    std::vector<std::u16string> lines;
    const auto line = [&lines, language](TextId id, const std::vector<Mention>& mentions) {
        if (!mentions.empty()) lines.push_back(FormatText(language, id, {LabelsOf(mentions, language)}));
    };
    line(TextId::kNoticeDown, down);
    if (!up.empty()) lines.push_back(UpLine(up, language));
    line(TextId::kNoticeLossy, lossy);
    line(TextId::kNoticeSlow, slow);
    line(TextId::kNoticeLossNormal, loss_normal);
    line(TextId::kNoticeNormal, normal);

    AlertNotice notice;
    notice.any_down = !down.empty();
    notice.any_slow = !slow.empty() || !lossy.empty();
    notice.title = Text(language, notice.any_down        ? TextId::kNoticeTitleDown
                                  : !lossy.empty()       ? TextId::kNoticeTitleLossy
                                  : !slow.empty()        ? TextId::kNoticeTitleSlow
                                  : !up.empty()          ? TextId::kNoticeTitleUp
                                  : !loss_normal.empty() ? TextId::kNoticeTitleLossNormal
                                                         : TextId::kNoticeTitleNormal);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) notice.text += u'\n';
        notice.text += lines[i];
    }
    // Lines come most severe first, so a cut loses the least news.
    notice.text = CutWithEllipsis(std::move(notice.text), kNoticeTextMaxUnits);
    return notice;
}

}  // namespace morvane
