// Composes the cycle's tray notification from its alert events: grouped by
// kind in order of severity for the reader (down, up, lossy, slow, loss normal,
// normal), a few labels per kind and a count for the rest, cut to the shell's
// limits.
#include "ui/alert_notice.h"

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

std::u16string LabelsOf(const std::vector<Mention>& mentions) {
    std::vector<std::u16string> labels;
    labels.reserve(mentions.size());
    for (const Mention& m : mentions) labels.push_back(m.label);
    return LabelList(labels);
}

// "A 恢复，中断 12 秒；B 恢复，中断 3 秒；+9 恢复": each named target with its own down time.
std::u16string UpLine(const std::vector<Mention>& mentions) {
    std::u16string line;
    for (size_t i = 0; i < mentions.size() && i < kNoticeLabelsPerKind; ++i) {
        if (i > 0) line += u"；";
        line += mentions[i].label + u" 恢复，中断 " + FormatDownTime(mentions[i].down_ms);
    }
    if (mentions.size() > kNoticeLabelsPerKind)
        line += u"；+" + Number(static_cast<int64_t>(mentions.size() - kNoticeLabelsPerKind)) + u" 恢复";
    return line;
}

}  // namespace

std::u16string LabelList(const std::vector<std::u16string>& labels) {
    std::u16string list;
    for (size_t i = 0; i < labels.size() && i < kNoticeLabelsPerKind; ++i) {
        if (i > 0) list += u"、";
        list += labels[i];
    }
    if (labels.size() > kNoticeLabelsPerKind) list += u" +" + Number(static_cast<int64_t>(labels.size() - kNoticeLabelsPerKind));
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

std::u16string FormatDownTime(int64_t down_ms) {
    if (down_ms < 0) down_ms = 0;
    const int64_t seconds = down_ms / 1000 + (down_ms % 1000 >= 500 ? 1 : 0);
    if (seconds == 0) return u"不到 1 秒";
    const int64_t hours = seconds / 3600;
    const int64_t minutes = seconds / 60 % 60;
    std::u16string text;
    if (hours > 0) text += Number(hours) + u" 小时 ";
    if (hours > 0 || minutes > 0) text += Number(minutes) + u" 分 ";
    return text + Number(seconds % 60) + u" 秒";
}

std::optional<AlertNotice> BuildAlertNotice(const std::vector<AlertEvent>& events, const std::vector<Target>& targets) {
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
    if (!down.empty()) lines.push_back(LabelsOf(down) + u" 断开");
    if (!up.empty()) lines.push_back(UpLine(up));
    if (!lossy.empty()) lines.push_back(LabelsOf(lossy) + u" 丢包");
    if (!slow.empty()) lines.push_back(LabelsOf(slow) + u" 延迟偏高");
    if (!loss_normal.empty()) lines.push_back(LabelsOf(loss_normal) + u" 丢包恢复");
    if (!normal.empty()) lines.push_back(LabelsOf(normal) + u" 延迟恢复正常");

    AlertNotice notice;
    notice.any_down = !down.empty();
    notice.any_slow = !slow.empty() || !lossy.empty();
    notice.title = notice.any_down        ? u"目标断开"
                   : !lossy.empty()       ? u"目标丢包"
                   : !slow.empty()        ? u"延迟偏高"
                   : !up.empty()          ? u"目标恢复"
                   : !loss_normal.empty() ? u"丢包恢复"
                                          : u"延迟恢复正常";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) notice.text += u'\n';
        notice.text += lines[i];
    }
    // Lines come most severe first, so a cut loses the least news.
    notice.text = CutWithEllipsis(std::move(notice.text), kNoticeTextMaxUnits);
    return notice;
}

}  // namespace morvane
