// The one way a path (UTF-8 inside the program) becomes the UTF-16 that the
// wide Win32 calls take. Never through the ANSI code page: a folder may hold
// any character, whatever the user's system locale. Windows only.
#pragma once

#ifndef _WIN32
#error "platform/win_path.h is for the Windows build"
#endif

#include <string>
#include <string_view>

namespace morvane {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to Windows as wchar_t");

// `utf8` as UTF-16 into `out`; false when it cannot be a path: empty, not
// valid UTF-8 or holding a NUL (either would name some other file).
bool WidenPath(std::string_view utf8, std::wstring& out);

// `path` as the wide file calls take it: unchanged while it is short, else made
// full (relative parts resolved, as the system would) and extended-length
// ("\\?\..."), which paths from 248 characters on need.
std::wstring Win32Path(const std::wstring& path);

// WidenPath and then Win32Path: a UTF-8 path ready for a file call.
bool FileCallPath(std::string_view utf8, std::wstring& out);

}  // namespace morvane
