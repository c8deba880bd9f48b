// The tray notice of a metrics port that cannot be listened on: which address
// and port, and why, once per address and port (metrics/listen_retry.h).
#pragma once

#include "metrics/listen_retry.h"
#include "platform/texts.h"
#include "notice/alert_notice.h"

namespace morvane {

// "指标服务" / "无法在 127.0.0.1:9101 上提供指标: 端口已被占用".
AlertNotice BuildListenNotice(const ListenFailure& failure, Language language);

}  // namespace morvane
