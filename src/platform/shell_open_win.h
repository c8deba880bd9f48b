// Handing a file to the user's own programs through the shell: the browser for
// a page, the editor for config.ini.
#pragma once

#include <string>

namespace morvane {

// ShellExecuteW with `verb` on `file` (and `parameters`, may be empty), with COM
// on the calling thread for handlers that need it. True when the shell took it.
bool ShellRun(const wchar_t* verb, const std::wstring& file, const std::wstring& parameters);

// Opens the file at the UTF-8 `path` in the user's editor: the "edit" verb,
// else "open", else Notepad. True when one of them started.
bool OpenInEditor(const std::string& path);

}  // namespace morvane
