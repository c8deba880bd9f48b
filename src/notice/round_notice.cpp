// From events and rows to the data of a notice.
#include "notice/round_notice.h"

#include <algorithm>

#include "config/target_address.h"

namespace morvane {

namespace {

NoticeKind KindOf(AlertKind kind) {
    switch (kind) {
        case AlertKind::kDown: return NoticeKind::kDown;
        case AlertKind::kUp: return NoticeKind::kUp;
        case AlertKind::kSlow: return NoticeKind::kSlow;
        case AlertKind::kNormal: return NoticeKind::kNormal;
        case AlertKind::kLossy: return NoticeKind::kLossy;
        case AlertKind::kLossNormal: return NoticeKind::kLossNormal;
    }
    return NoticeKind::kDown;
}

bool IsTcp(const std::string& host) {
    const auto address = ParseTargetAddress(host);
    return address && address->kind == ProbeKind::kTcp;
}

}  // namespace

Notice BuildRoundNotice(const std::vector<AlertEvent>& events, const std::vector<Target>& targets,
                        const std::vector<TargetStatus>& rows, int64_t unix_ms, int32_t utc_offset_minutes) {
    Notice notice;
    notice.unix_ms = unix_ms;
    notice.utc_offset_minutes = utc_offset_minutes;
    for (const AlertEvent& event : events) {
        if (event.target >= targets.size()) continue;
        const Target& target = targets[event.target];
        NoticeItem item;
        item.kind = KindOf(event.kind);
        item.label = target.label;
        item.host = target.host;
        item.tcp = IsTcp(target.host);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TargetStatus& r) {
            return r.label == target.label && r.host == target.host;
        });
        if (row != rows.end()) {
            item.rtt_ms = row->last_ms;
            item.loss_ratio = static_cast<double>(row->loss);
        }
        if (event.kind == AlertKind::kUp || event.kind == AlertKind::kDown) item.down_ms = event.down_ms;
        notice.items.push_back(std::move(item));
    }
    return notice;
}

Notice BuildRouteFindingNotice(const std::vector<DownTraceFinding>& findings, int64_t unix_ms,
                               int32_t utc_offset_minutes) {
    Notice notice;
    notice.unix_ms = unix_ms;
    notice.utc_offset_minutes = utc_offset_minutes;
    for (const DownTraceFinding& finding : findings) {
        NoticeItem item;
        item.kind = NoticeKind::kRoute;
        item.label = finding.label;
        item.host = finding.host;
        item.tcp = IsTcp(finding.host);
        item.route = finding.detail;
        notice.items.push_back(std::move(item));
    }
    return notice;
}

Notice BuildDetailNotice(NoticeKind kind, const std::u16string& detail, int64_t unix_ms, int32_t utc_offset_minutes) {
    Notice notice;
    notice.unix_ms = unix_ms;
    notice.utc_offset_minutes = utc_offset_minutes;
    NoticeItem item;
    item.kind = kind;
    item.detail = detail;
    notice.items.push_back(std::move(item));
    return notice;
}

}  // namespace morvane
