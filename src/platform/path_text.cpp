// The portable half of paths as text: the extended-length form.
#include "platform/path_text.h"

namespace morvane {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

std::u16string ExtendedLengthPath(std::u16string_view full_path) {
    const std::u16string_view path = full_path;
    std::u16string_view rest;
    std::u16string prefix;
    if (path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // "\\?\..." and "\\.\..." are device paths already.
        if (path.size() > 3 && (path[2] == u'?' || path[2] == u'.') && IsSeparator(path[3])) return std::u16string(path);
        prefix = u"\\\\?\\UNC\\";
        rest = path.substr(2);
    } else if (path.size() > 2 && path[1] == u':' && IsSeparator(path[2])) {
        prefix = u"\\\\?\\";
        rest = path;
    } else {
        return std::u16string(path);
    }
    // The prefix also turns off the system's clean-up of the path, so slashes
    // must become backslashes here.
    std::u16string extended = prefix + std::u16string(rest);
    for (char16_t& c : extended) {
        if (c == u'/') c = u'\\';
    }
    return extended;
}

}  // namespace morvane
