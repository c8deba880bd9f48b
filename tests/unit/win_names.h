// Listing a folder through the system's own calls, for the Windows tests:
// std::filesystem does not list a folder given in the extended-length form.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace morvane::test {

// Names in `dir` (which may be given in extended-length form), without "." and "..".
inline std::vector<std::wstring> Names(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

}  // namespace morvane::test
