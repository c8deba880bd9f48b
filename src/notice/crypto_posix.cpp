// The robots' signature pieces natively, through OpenSSL, so that the portable
// code that signs messages runs in the native tests exactly as on Windows.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>

#include "notice/crypto.h"

namespace morvane {

std::string HmacSha256(std::string_view key, std::string_view message) {
    // To OpenSSL's HMAC set-up a null key means "keep the key set before":
    // an empty key still gets a real address, so it is an empty key.
    static const unsigned char kNoKey = 0;
    const unsigned char* key_bytes = key.empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.data());
    if (key.size() > static_cast<size_t>(INT_MAX)) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key_bytes, static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length) == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Base64Encode(std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(INT_MAX / 4 * 3)) return {};
    // Four characters for every three bytes begun, and the terminating zero EVP_EncodeBlock writes.
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return text;
}

}  // namespace morvane
