// ApplySettings: derives from the settings in force everything that depends on
// them. It sits above the state and the log because it configures both.
#pragma once

#include "log/result_log.h"
#include "state/app_state.h"

namespace morvane {

// New empty histories for every target, the window size for their number at
// the panel's dpi, and the log configured (enable_log, JoinPath(exe_dir, log_dir)).
void ApplySettings(AppState& app, ResultLog& log);

}  // namespace morvane
