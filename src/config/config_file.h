// config.ini beside the executable: where it is, how it reads, and the default
// text written when it is missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace morvane {

// The eleven lines written when no config.ini exists (LF line ends, UTF-8, no BOM).
std::string DefaultConfigText();

// Without leading and trailing spaces, tabs, CRs and LFs (nothing else counts as blank).
std::string Trim(std::string_view text);

// A UTF-8 byte-order mark; editors may leave one in front of the first line.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One "key = value" line as the reader takes it: a leading byte-order mark and
// the comment ("#" to the end of the line) left out, key and value trimmed.
// The position writer recognises its lines with it too, so that the two always
// agree on which line sets `x` or `y`. False when the line has no "=".
struct ConfigEntry {
    std::string key;
    std::string value;
};
bool SplitConfigLine(std::string_view line, ConfigEntry& entry);

// `name` when it is drive-qualified ("C:..."), else `base` + separator + `name`.
std::string JoinPath(const std::string& base, const std::string& name);

// Directory of the running executable without a trailing separator, or ".".
std::string GetExeDir();
// The part of GetExeDir that does not touch the system: the folder of a module file name.
std::string ExeDirFromFileName(const std::string& file_name);

// Optional sign and decimal digits, stopping at the first other byte; no digits
// read as 0; values beyond 32 bits saturate.
int32_t ParseConfigInt(std::string_view text);

// Reads the settings from the configuration text as UTF-8 (no fallback applied).
Settings ParseSettings(std::string_view bytes);

// Reads config.ini at `path`, writing the default file first when none exists.
// Never fails: the result always has at least one target and values in range.
Settings LoadSettings(const std::string& path);

// Reads config.ini at `path` for a reload, never writing anything: nothing when
// the file is missing, cannot be read, or names no valid target, so that the
// running settings stay until the file is right.
std::optional<Settings> ReloadSettings(const std::string& path);

}  // namespace morvane
