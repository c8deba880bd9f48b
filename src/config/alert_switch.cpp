// Saving the notification switch into config.ini.
#include "config/alert_switch.h"

#include "config/config_values.h"

namespace morvane {

bool SaveAlertSwitch(const std::string& path, bool on) {
    return SaveConfigValues(path, {{"alert", on ? "on" : "off"}});
}

}  // namespace morvane
