// Writes the panel's last position back into the x and y lines of config.ini,
// leaving every other line as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// The file text with every position line ("x =", "x=", "y =", "y=" after
// trimming) replaced by "x = <x>" / "y = <y>", missing ones appended (x first),
// and every line ended by a single LF.
std::string RewritePositionLines(std::string_view bytes, int32_t x, int32_t y);

// Rewrites the file at `path` in one step (temporary file, then rename). A file
// that exists but cannot be read is left alone; a missing one is created with
// the two position lines.
void SaveWindowPosition(const std::string& path, int32_t x, int32_t y);

}  // namespace morvane
