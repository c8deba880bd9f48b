// Writes the panel's last position back into the x and y lines of config.ini,
// leaving every other byte of the file as it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The text with every position line (a line the reader takes as setting `x` or
// `y`, see SplitConfigLine) replaced by "x = <x>" / "y = <y>", a byte-order mark
// in front of it kept, and missing ones appended (x first). Every
// other line and every line end stays as it is; appended lines take the
// text's first line end (LF when it has none).
std::string RewritePositionLines(std::string_view text, int32_t x, int32_t y);

// The same for the bytes of a whole file in its own encoding (UTF-8, or UTF-16
// with either byte-order mark). Nothing when the file cannot be decoded and
// encoded again without loss: such a file is never written.
std::optional<std::string> RewritePositionInFile(std::string_view bytes, int32_t x, int32_t y);

// Rewrites the file at `path` safely (see SaveFileContents). A file that exists
// but cannot be read whole, or cannot be decoded, is left alone; a missing one
// is created with the two position lines.
void SaveWindowPosition(const std::string& path, int32_t x, int32_t y);

}  // namespace morvane
