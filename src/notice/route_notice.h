// The one tray notice of a check after downs: the targets grouped by where
// their route's answers end, a few labels per place and a count for the rest.
#pragma once

#include <vector>

#include "route/route_checks.h"
#include "notice/alert_notice.h"

namespace morvane {

// "路由诊断" and one line per place, in the order the findings first name it:
// "one、two 断开, 第 1 跳之后 (192.168.1.1)", in `language` (the findings' places
// are worded already). Labels and text are cut as in the state notices.
AlertNotice BuildRouteNotice(const std::vector<DownTraceFinding>& findings, Language language);

}  // namespace morvane
