// The two pieces of cryptography the chat robots' signatures need, from the
// platform's own library (CNG on Windows), never written here by hand.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// HMAC-SHA256 of `message` with `key`: the 32 raw bytes.
std::string HmacSha256(std::string_view key, std::string_view message);

// Standard Base64 (RFC 4648 §4, with padding, no line breaks).
std::string Base64Encode(std::string_view bytes);

}  // namespace morvane
