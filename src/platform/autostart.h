// "Start with Windows" as text: the command a per-user Run entry holds to start
// this executable, and whether an entry found there starts this executable.
// Portable, so the reading of a command is tested natively.
#pragma once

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

}  // namespace morvane
