// ApplySettings: derives from the settings in force everything that depends on
// them: fresh histories, the window size and the result log's configuration.
#include "monitor/apply_settings.h"

#include "config/config_file.h"
#include "platform/path_text.h"

namespace morvane {

void ApplySettings(AppState& app, ResultLog& log) {
    std::lock_guard<std::mutex> lock(app.mutex);
    // Even an unchanged target list starts over: old samples may belong to
    // a host that the same label now names differently.
    app.histories.clear();
    const size_t n = app.settings.targets.size();
    app.histories.reserve(n);
    for (size_t i = 0; i < n; ++i) app.histories.push_back(std::make_unique<TargetHistory>());

    const float scale = DpiScale(app.dpi.load());
    app.window_width = PanelWidth(scale);
    app.window_height = PanelHeight(n, scale);

    // exe_dir is UTF-8; a log_dir saved in the ANSI code page keeps naming the
    // folder it always named.
    log.Configure(app.settings.enable_log, JoinPath(app.exe_dir, PathBytesToUtf8(app.settings.log_dir)));
}

}  // namespace morvane
