// The settings in force and the tray's notification switch.
#include "state/settings_in_force.h"

#include <mutex>
#include <utility>

#include "config/alert_switch.h"

namespace morvane {

void TakeSettings(AppState& app, Settings loaded) {
    std::lock_guard<std::mutex> lock(app.mutex);
    app.alert_in_file = loaded.alert.enabled;
    loaded.alert.enabled = app.alert_switch.Effective(loaded.alert.enabled);
    app.language.store(loaded.language);
    app.settings = std::move(loaded);
}

bool SwitchAlerts(AppState& app, bool on) {
    const bool saved = SaveAlertSwitch(app.config_path, on);  // file I/O without the lock
    std::lock_guard<std::mutex> lock(app.mutex);
    if (saved) app.alert_in_file = on;
    app.alert_switch.Set(on, app.alert_in_file);
    app.settings.alert.enabled = on;
    return saved;
}

}  // namespace morvane
