// POSIX side of paths as text: a path is bytes here, whatever they hold.
#include "platform/path_text.h"

namespace morvane {

std::string PathBytesToUtf8(const std::string& bytes) { return bytes; }

}  // namespace morvane
