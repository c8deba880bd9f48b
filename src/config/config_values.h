// Writes chosen key = value lines back into config.ini, leaving every other
// byte of the file as it stands: the position at exit and the notification
// switch both go through here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane {

// Keys as the reader spells them (trimmed, no "=" or "#"), each at most once,
// with the value text to write for it.
using ConfigValues = std::vector<std::pair<std::string, std::string>>;

// The text with every line the reader takes as setting one of the keys (see
// SplitConfigLine; duplicates included, so whichever the reader takes holds
// the new value) replaced by "key = value", a byte-order mark in front of it
// kept. Keys without a line are appended in the given order with the text's
// first line end (LF when it has none), after giving a last line without its
// end one. Every other line and every line end stays as it is.
std::string RewriteConfigValues(std::string_view text, const ConfigValues& values);

// The same for the bytes of a whole file in its own encoding (UTF-8, or UTF-16
// with either byte-order mark). Nothing when the file cannot be decoded and
// encoded again without loss: such a file is never written.
std::optional<std::string> RewriteConfigValuesInFile(std::string_view bytes, const ConfigValues& values);

enum class IfMissing {
    kLeaveAlone,  // no file: nothing is written
    kCreate,      // no file: one is made holding only the values' lines
};

// Rewrites the file at `path` safely (see SaveFileContents) and returns whether
// it now holds the values. False, with the file left alone, when it cannot be
// read whole, cannot be decoded without loss, is read-only or not a plain file,
// or the save fails. A missing file stays missing unless `if_missing` asks for
// it: a lone setting must not take the place of the default file that the next
// start would otherwise write.
bool SaveConfigValues(const std::string& path, const ConfigValues& values,
                      IfMissing if_missing = IfMissing::kLeaveAlone);

}  // namespace morvane
