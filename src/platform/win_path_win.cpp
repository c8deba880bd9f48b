// Windows side of paths as text: UTF-8 to UTF-16 for the wide calls, the
// extended-length form of long paths, and configured bytes that are no UTF-8
// read the way the ANSI calls always read them.
#include <windows.h>

#include "platform/path_text.h"
#include "platform/utf.h"
#include "platform/win_path.h"

namespace morvane {

namespace {

// CreateDirectoryW refuses paths from 248 characters on (MAX_PATH less room
// for an 8.3 file name), the file calls from 260: past that only the
// extended-length form works.
constexpr size_t kLongPathFrom = 248;

}  // namespace

bool WidenPath(std::string_view utf8, std::wstring& out) {
    if (utf8.empty() || utf8.find('\0') != std::string_view::npos || !IsValidUtf8(utf8)) return false;
    const std::u16string wide = Utf8ToUtf16(utf8);
    out.assign(wide.begin(), wide.end());
    return true;
}

std::wstring Win32Path(const std::wstring& path) {
    if (path.size() < kLongPathFrom) return path;
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (got == 0 || got >= size) return path;
    full.resize(got);
    const std::u16string extended = ExtendedLengthPath(std::u16string(full.begin(), full.end()));
    return std::wstring(extended.begin(), extended.end());
}

bool FileCallPath(std::string_view utf8, std::wstring& out) {
    std::wstring wide;
    if (!WidenPath(utf8, wide)) return false;
    out = Win32Path(wide);
    return true;
}

std::string PathBytesToUtf8(const std::string& bytes) {
    if (IsValidUtf8(bytes)) return bytes;
    const int size = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (n <= 0) return bytes;  // stays invalid, so WidenPath refuses it
    std::u16string wide(static_cast<size_t>(n), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(wide.data()), n) != n) {
        return bytes;
    }
    return Utf16ToUtf8(wide);
}

}  // namespace morvane
