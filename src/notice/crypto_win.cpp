// The robots' signature pieces from Windows' own libraries: HMAC-SHA256 from
// CNG (bcrypt.dll) and Base64 from crypt32. Windows 7 SP1 and later.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <climits>
#include <string>
#include <vector>

#include "notice/crypto.h"

namespace morvane {
namespace {

constexpr ULONG kSha256Bytes = 32;

struct AlgorithmOwner {
    BCRYPT_ALG_HANDLE handle = nullptr;
    AlgorithmOwner() = default;
    AlgorithmOwner(const AlgorithmOwner&) = delete;
    AlgorithmOwner& operator=(const AlgorithmOwner&) = delete;
    ~AlgorithmOwner() {
        if (handle != nullptr) BCryptCloseAlgorithmProvider(handle, 0);
    }
};

struct HashOwner {
    BCRYPT_HASH_HANDLE handle = nullptr;
    HashOwner() = default;
    HashOwner(const HashOwner&) = delete;
    HashOwner& operator=(const HashOwner&) = delete;
    ~HashOwner() {
        if (handle != nullptr) BCryptDestroyHash(handle);
    }
};

// CNG takes non-const byte pointers for input it only reads; an empty input
// still gets a real address.
PUCHAR InputBytes(std::string_view bytes) {
    static UCHAR no_bytes = 0;
    return bytes.empty() ? &no_bytes : reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
}

}  // namespace

// Empty when CNG refuses (it does not for SHA-256): a message signed with
// nothing is refused by the robot and told as such.
std::string HmacSha256(std::string_view key, std::string_view message) {
    if (key.size() > ULONG_MAX || message.size() > ULONG_MAX) return {};
    AlgorithmOwner algorithm;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm.handle, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        return {};
    }
    // Windows 7 wants the hash object's memory from the caller (CNG allocates it itself from Windows 8 on).
    ULONG object_size = 0;
    ULONG got = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(algorithm.handle, BCRYPT_OBJECT_LENGTH,
                                          reinterpret_cast<PUCHAR>(&object_size), sizeof object_size, &got, 0))) {
        return {};
    }
    std::vector<UCHAR> object(object_size);
    HashOwner hash;  // destroyed before `object`, whose memory it uses
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm.handle, &hash.handle, object.data(), object_size, InputBytes(key),
                                         static_cast<ULONG>(key.size()), 0))) {
        return {};
    }
    if (!BCRYPT_SUCCESS(BCryptHashData(hash.handle, InputBytes(message), static_cast<ULONG>(message.size()), 0))) {
        return {};
    }
    std::string digest(kSha256Bytes, '\0');
    if (!BCRYPT_SUCCESS(BCryptFinishHash(hash.handle, reinterpret_cast<PUCHAR>(digest.data()), kSha256Bytes, 0))) {
        return {};
    }
    return digest;
}

std::string Base64Encode(std::string_view bytes) {
    // No bytes encode as the empty text: nothing to ask crypt32 for.
    if (bytes.empty() || bytes.size() > MAXDWORD / 2) return {};
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    const auto size = static_cast<DWORD>(bytes.size());
    // NOCRLF: one line, as the robots' signature and URL parameters need.
    constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD length = 0;  // first the room needed, terminating zero included
    if (!CryptBinaryToStringA(data, size, kFlags, nullptr, &length) || length == 0) return {};
    std::string text(length, '\0');
    if (!CryptBinaryToStringA(data, size, kFlags, text.data(), &length)) return {};
    text.resize(length);  // now the characters written, without the zero
    return text;
}

}  // namespace morvane
