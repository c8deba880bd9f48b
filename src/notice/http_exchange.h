// One HTTP POST of a message as data: what the portable code asks the
// platform to send, and what came back. The platform's side (WinHTTP) only
// makes the calls; reading the answer is the portable code's business.
#pragma once

#include <cstdint>
#include <string>

namespace morvane {

struct HttpPostRequest {
    std::string url;           // the full address, with any query (a password: never logged)
    std::string content_type;  // "application/json; charset=utf-8"
    std::string body;          // UTF-8
};

enum class HttpTransport : uint8_t {
    kAnswered,     // an HTTP answer came: see status and body
    kNoNetwork,    // the name did not resolve or the connection was refused or cut
    kTimeout,      // no answer within the time allowed
    kCertificate,  // the server's certificate was not trusted (HTTPS): never sent
    kCancelled,    // given up at exit
    kOther,        // anything else; see error
};

struct HttpPostResult {
    HttpTransport transport = HttpTransport::kOther;
    int32_t status = 0;   // the HTTP status when answered
    std::string body;     // the answer's body when answered, at most 64 KiB
    uint32_t error = 0;   // the platform's error number, when not answered
};

}  // namespace morvane
