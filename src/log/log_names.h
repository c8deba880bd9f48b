// How a label becomes a folder name and a CSV field, and how the log tells
// whether two folder names are one folder on the file system. Portable: the
// platform's rules come in as flags, so both rule sets are testable anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>


namespace morvane {

// What the file system under the log directory does with names.
struct NameRules {
    bool utf16_units;  // name lengths count UTF-16 units (NTFS) rather than bytes
    bool ignore_case;  // names that differ only in letter case are the same file
};

#ifdef _WIN32
inline constexpr NameRules kNameRules{true, true};
#else
inline constexpr NameRules kNameRules{false, false};
#endif

inline constexpr size_t kMaxFolderName = 255;  // per path component, in the units of NameRules

// 32-bit FNV-1a of `bytes`.
uint32_t Fnv1a32(std::string_view bytes);

// The folder for a sanitized label (UTF-8). A name that fits `max_units` is
// returned as it is; a longer one is cut at a character boundary and gets "~"
// and eight hex digits of Fnv1a32(whole name), so that long labels sharing a
// beginning still get folders of their own. A smaller `max_units` leaves room
// for words around the label in one file name (a route page's).
std::string FolderNameForLabel(std::string_view sanitized, bool utf16_units, size_t max_units = kMaxFolderName);

// The key under which the log keeps a folder's open file: the name itself where
// case counts, else the name with letters in upper case (ASCII here, the rest
// through UpcaseNonAsciiName of the platform), so that "Home" and "home" share
// one file and one row buffer, as they share one file on disk.
std::string OpenFileKey(std::string_view folder, bool ignore_case);

// `text` as one CSV field: unchanged unless it holds a comma or a double quote,
// then quoted with inner quotes doubled.
std::string CsvField(std::string_view text);

}  // namespace morvane
