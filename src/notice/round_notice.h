// A round's changes, and the program's one-off news, as a Notice: the data
// that every channel renders. The figures come from the round's rows, found
// by label and host, since kept news may name targets of an earlier order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "notice/notice_model.h"
#include "route/route_checks.h"
#include "state/history.h"
#include "state/target_alerts.h"

namespace morvane {

// One item per event, in the order of the events, with the target's latest
// sample and loss share from its row, and for a down or an up the time since
// its first lost sample.
Notice BuildRoundNotice(const std::vector<AlertEvent>& events, const std::vector<Target>& targets,
                        const std::vector<TargetStatus>& rows, int64_t unix_ms, int32_t utc_offset_minutes);

// The findings of a check after downs: one route item per target.
Notice BuildRouteFindingNotice(const std::vector<DownTraceFinding>& findings, int64_t unix_ms,
                               int32_t utc_offset_minutes);

// The program's own news with its line worded already: metrics, logs, test.
Notice BuildDetailNotice(NoticeKind kind, const std::u16string& detail, int64_t unix_ms, int32_t utc_offset_minutes);

}  // namespace morvane
