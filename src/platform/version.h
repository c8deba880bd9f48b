// The program's version, from the build's one version number (CMake's project
// version): the pages' footer and the exe's version record show the same.
#pragma once

#include <string_view>

namespace morvane {

inline constexpr std::string_view kVersion = MORVANE_VERSION_TEXT;

}  // namespace morvane
