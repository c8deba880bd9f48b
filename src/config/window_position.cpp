// Position writer for config.ini: the x and y lines through the general
// writer of config_values.h, which keeps every other byte of the file.
#include "config/window_position.h"

#include <string>

#include "config/config_values.h"

namespace morvane {

namespace {

ConfigValues PositionValues(int32_t x, int32_t y) { return {{"x", std::to_string(x)}, {"y", std::to_string(y)}}; }

}  // namespace

std::string RewritePositionLines(std::string_view text, int32_t x, int32_t y) {
    return RewriteConfigValues(text, PositionValues(x, y));
}

std::optional<std::string> RewritePositionInFile(std::string_view bytes, int32_t x, int32_t y) {
    return RewriteConfigValuesInFile(bytes, PositionValues(x, y));
}

void SaveWindowPosition(const std::string& path, int32_t x, int32_t y) {
    SaveConfigValues(path, PositionValues(x, y), IfMissing::kCreate);
}

}  // namespace morvane
