// HMAC-SHA256 and Base64 against published vectors (RFC 4231, RFC 4648 §10)
// and the two robots' signature rules against values computed apart from this
// program. Built natively (OpenSSL) and for Windows (CNG, crypt32), so both
// implementations answer to the same table.
#include "notice/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

std::string Repeat(char byte, size_t count) { return std::string(count, byte); }

std::string Counting(int first, int last) {
    std::string bytes;
    for (int b = first; b <= last; ++b) bytes += static_cast<char>(b);
    return bytes;
}

TEST(Crypto, HmacSha256MatchesRfc4231) {
    const struct {
        const char* name;
        std::string key;
        std::string message;
        std::string hex;  // case 5 is published cut to 16 bytes
    } cases[] = {
        {"case 1", Repeat('\x0b', 20), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3", Repeat('\xaa', 20), Repeat('\xdd', 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4", Counting(1, 25), Repeat('\xcd', 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"case 5", Repeat('\x0c', 20), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {"case 6", Repeat('\xaa', 131), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"case 7", Repeat('\xaa', 131),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
         "be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        // Not in the RFC: python3 -c 'import hmac,hashlib; print(hmac.new(b"", b"", hashlib.sha256).hexdigest())'
        {"empty key and message", "", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mac = HmacSha256(c.key, c.message);
        ASSERT_EQ(mac.size(), 32u);
        EXPECT_EQ(Hex(mac).substr(0, c.hex.size()), c.hex);
    }
}

TEST(Crypto, Base64MatchesRfc4648) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        // Zero and high bytes, where a text function would stop or sign-extend.
        {std::string("\x00\xff\x00\xff\xfe", 5), "AP8A//4="},
        // Longer than one line of MIME Base64 (76 characters): still one line.
        {Repeat('\xff', 60), Repeat('/', 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Base64Encode(c.bytes), c.text);
    }
}

// The signature rules of two robots, as compositions of the two functions.
// Expected values computed with Python's own modules, e.g. for DingTalk:
//   python3 -c 'import hmac,hashlib,base64; s=b"SECtest0123456789";
//     print(base64.b64encode(hmac.new(s, b"1766023325000\n"+s, hashlib.sha256).digest()).decode())'
// and for Feishu, key and message the other way round with an empty message:
//     print(base64.b64encode(hmac.new(b"1766023325\n"+s, b"", hashlib.sha256).digest()).decode())
TEST(Crypto, RobotSignaturesMatchIndependentValues) {
    const std::string secret = "SECtest0123456789";
    // DingTalk: key = secret, message = timestamp in ms, line feed, secret.
    const std::string dingtalk = Base64Encode(HmacSha256(secret, "1766023325000\n" + secret));
    EXPECT_EQ(dingtalk, "JrQEdy0W/3QBrCpxQM7v0D7ax7lhUxKNqqnOBFQK9sw=");
    // Feishu: key = timestamp in s, line feed, secret; the message is empty.
    const std::string feishu = Base64Encode(HmacSha256("1766023325\n" + secret, ""));
    EXPECT_EQ(feishu, "5ZkTwWAoVTxPJ5oSomdRtfPlNoQOkRAtQpo6r0KkAdc=");
}

}  // namespace
}  // namespace morvane
