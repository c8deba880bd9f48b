// One HTTP POST of a chat message or webhook through WinHTTP, waited for on
// the sending thread. Only *_win.cpp files include this header.
#pragma once

#include <windows.h>

#include <winhttp.h>

#include <cstddef>
#include <cstdint>

#include "notice/http_exchange.h"

namespace morvane {

// The largest answer body kept; the robots answer a few hundred bytes.
constexpr size_t kHttpAnswerLimit = 64 * 1024;

// What a failed WinHTTP call's error number means to the sender: no network,
// a time-out, an untrusted certificate, a cancel, or something else.
HttpTransport TransportOfWinHttpError(uint32_t error);

// One poster per sending thread; Cancel() may be called from any other thread.
class HttpPoster {
public:
    // The user's proxy settings where the system has them (Windows 8.1 on),
    // else WinHTTP's own static proxy setting, which is none unless set.
    HttpPoster();
    ~HttpPoster();
    HttpPoster(const HttpPoster&) = delete;
    HttpPoster& operator=(const HttpPoster&) = delete;

    // POSTs request.body with its Content-Type to request.url (http or https,
    // any port, path and query), waiting at most timeout_ms in all. Reads at
    // most kHttpAnswerLimit bytes of the answer's body. A redirect is an
    // answer, never followed; a certificate that is not trusted is a failure,
    // never waved through. The URL and the body are never logged.
    HttpPostResult Post(const HttpPostRequest& request, int32_t timeout_ms);

    // Ends the post in flight at once (its handles are closed and it returns
    // kCancelled) and makes every later Post return kCancelled at once.
    // Thread-safe.
    void Cancel();

private:
    HINTERNET session_ = nullptr;
    DWORD open_error_ = 0;        // why there is no session
    HANDLE cancelled_ = nullptr;  // manual-reset event, set by Cancel() for good
};

}  // namespace morvane
