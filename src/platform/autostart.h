// "Start with Windows" as text: the command a per-user Run entry holds to start
// this executable, whether an entry found there starts this executable, and
// whether the system would start it at all. Portable, so these are tested natively.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// The command that starts `exe_path` (UTF-8): the path in double quotes, so a
// folder with spaces is not read as a program plus arguments.
std::string AutostartCommand(std::string_view exe_path);

// Whether `command` (UTF-8, as read from the Run entry) starts `exe_path`: its
// program, in quotes or bare, is the same path with ASCII letters in any case
// (Windows paths ignore case). Arguments after the program are allowed.
bool CommandStartsExe(std::string_view command, std::string_view exe_path);

// The longest command a Run value may hold, in UTF-16 units (what Windows
// counts as characters): a longer one is documented not to start. With the
// quotes of AutostartCommand, an executable's path may have 258 of them.
inline constexpr size_t kRunCommandMaxUnits = 260;

// Whether the system starts `command` (UTF-8) from a Run value: at most
// kRunCommandMaxUnits UTF-16 units.
bool RunCommandFits(std::string_view command);

enum class AutostartStep {
    kTurnOn,
    kTurnOff,
    kRefuseTooLong,  // the item stays unchecked, and a notice says why
};

// What choosing the tray's item does, `on` being what the registry says now.
// Turning off always works; turning on a path too long to start is refused
// rather than written and shown as working (TextId::kAutostartTooLong says so).
AutostartStep ChooseAutostart(bool on, std::string_view exe_path);

}  // namespace morvane
