// Paths as text. Inside the program a path is UTF-8, whatever its source; these
// are the portable pieces of turning one into what the system takes: the
// extended-length form of a long Windows path, and the reading of a configured
// path's bytes as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// The extended-length form of a full Windows path: "\\?\C:\..." or
// "\\?\UNC\server\share\..."; a path already in "\\?\" or "\\.\" form, or one
// that is not full, is returned unchanged.
std::u16string ExtendedLengthPath(std::u16string_view full_path);

// The bytes of a path as the user wrote them (log_dir from config.ini) as
// UTF-8. Valid UTF-8 stays as it is. On Windows other bytes are read in the
// ANSI code page, which is how a config.ini saved by an ANSI editor was always
// read, so the folders of such a file stay where they are; natively the bytes
// are the path and stay as they are too. (path_text_posix.cpp, win_path_win.cpp)
std::string PathBytesToUtf8(const std::string& bytes);

}  // namespace morvane
