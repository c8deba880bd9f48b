// Reading a Run entry's command: a quoted program with optional arguments, or a
// bare path, with blanks around it ignored.
#include "platform/autostart.h"

#include "platform/utf.h"

namespace morvane {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes beyond ASCII compare exactly: UTF-8 keeps every other character's
// bytes apart, and a mismatch only costs a rewrite of the entry.
bool SamePath(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string AutostartCommand(std::string_view exe_path) {
    std::string command = "\"";
    command.append(exe_path);
    command.push_back('"');
    return command;
}

bool CommandStartsExe(std::string_view command, std::string_view exe_path) {
    command = Trimmed(command);
    if (exe_path.empty()) return false;
    if (!command.empty() && command.front() == '"') {
        const size_t close = command.find('"', 1);
        if (close == std::string_view::npos) return false;
        const std::string_view rest = command.substr(close + 1);
        if (!rest.empty() && !IsBlank(rest.front())) return false;  // "C:\a"b is not one program
        return SamePath(command.substr(1, close - 1), exe_path);
    }
    // A bare path, alone or followed by arguments.
    if (command.size() < exe_path.size()) return false;
    if (command.size() > exe_path.size() && !IsBlank(command[exe_path.size()])) return false;
    return SamePath(command.substr(0, exe_path.size()), exe_path);
}

bool RunCommandFits(std::string_view command) { return Utf8ToUtf16(command).size() <= kRunCommandMaxUnits; }

AutostartStep ChooseAutostart(bool on, std::string_view exe_path) {
    if (on) return AutostartStep::kTurnOff;
    return RunCommandFits(AutostartCommand(exe_path)) ? AutostartStep::kTurnOn : AutostartStep::kRefuseTooLong;
}

}  // namespace morvane
