// The little JSON the channels need: strings written so that any text stays a
// valid document, and the top-level members of a robot's answer read back
// ("errcode", "errmsg", "code", "msg" ...), whatever else the answer holds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// `text` as a JSON string with its quotes: '"' and '\' escaped, every control
// character as \u00XX, other characters as they are (UTF-8), and each byte
// that is not part of well-formed UTF-8 as U+FFFD.
std::string JsonString(std::string_view text);

// How many bytes JsonString(text) takes without its two quotes. Adds up over
// pieces cut at UTF-8 boundaries, so a message can be measured line by line.
size_t JsonEscapedSize(std::string_view text);

// A top-level member's value when it is a whole number or a string.
struct JsonScalar {
    std::optional<int64_t> number;
    std::optional<std::string> text;  // UTF-8, escapes decoded
};

// The members of the JSON object `json`, by name (the first of equal names);
// members of other types are there with neither field set. Nothing when `json`
// is not one well-formed object.
std::optional<std::map<std::string, JsonScalar>> ReadJsonMembers(std::string_view json);

}  // namespace morvane
