// The WinHTTP calls of one POST, in WinHTTP's asynchronous mode: the sending
// thread starts each step and waits for its completion, for Cancel() or for
// the end of the post's time, whichever comes first, then closes the handles.
// Closing the request handle is how WinHTTP documents ending a request in
// flight for this mode; a synchronous call blocked in a read would only
// return at its own time-out.
#include "notice/http_post_win.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/utf.h"
#include "platform/version.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "WinHTTP takes UTF-16");

std::wstring Wide(std::string_view utf8) {
    const std::u16string wide = Utf8ToUtf16(utf8);
    return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

HttpPostResult Failure(DWORD error) {
    HttpPostResult result;
    result.transport = TransportOfWinHttpError(error);
    result.error = error;
    return result;
}

HttpPostResult Ended(HttpTransport transport, DWORD error) {
    HttpPostResult result;
    result.transport = transport;
    result.error = error;
    return result;
}

struct InternetHandle {
    HINTERNET handle;
    explicit InternetHandle(HINTERNET h) : handle(h) {}
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    ~InternetHandle() {
        if (handle != nullptr) WinHttpCloseHandle(handle);
    }
};

struct Target {
    std::wstring host;
    INTERNET_PORT port = 0;
    bool https = false;
    std::wstring object;  // path and query
};

// False with the error when the URL is not an http or https address.
bool CrackTarget(const std::string& url, Target& target, DWORD& error) {
    const std::wstring wide = Wide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // Lengths of -1: point into `wide` rather than copy.
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) {
        error = GetLastError();
        return false;
    }
    if ((parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
        parts.dwHostNameLength == 0) {
        error = ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
        return false;
    }
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.port = parts.nPort;
    target.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    if (parts.lpszUrlPath != nullptr) target.object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo != nullptr) target.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // A fragment names a place in a page for a browser; it is never sent.
    target.object.erase(std::min(target.object.find(L'#'), target.object.size()));
    if (target.object.empty() || target.object.front() != L'/') target.object.insert(0, 1, L'/');
    return true;
}

// What one post's completions tell the thread waiting for them. WinHTTP holds
// a share until it closes the request handle, which may be after Post() has
// returned: the bytes it sends and the buffer it reads into live here.
struct Flight {
    HANDLE step_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset
    std::wstring headers;
    std::string body;
    std::string answer = std::string(kHttpAnswerLimit, '\0');
    std::mutex mutex;      // guards the three below
    DWORD completion = 0;  // the WINHTTP_CALLBACK_STATUS_* that came last
    DWORD error = 0;       // with WINHTTP_CALLBACK_STATUS_REQUEST_ERROR
    DWORD length = 0;      // bytes read, with WINHTTP_CALLBACK_STATUS_READ_COMPLETE
    Flight() = default;
    Flight(const Flight&) = delete;
    Flight& operator=(const Flight&) = delete;
    ~Flight() {
        if (step_done != nullptr) CloseHandle(step_done);
    }
};

constexpr DWORD kCompletions = WINHTTP_CALLBACK_FLAG_SENDREQUEST_COMPLETE | WINHTTP_CALLBACK_FLAG_HEADERS_AVAILABLE |
                               WINHTTP_CALLBACK_FLAG_READ_COMPLETE | WINHTTP_CALLBACK_FLAG_REQUEST_ERROR |
                               WINHTTP_CALLBACK_FLAG_HANDLES;

// Called on WinHTTP's threads, or on the sending thread inside a call that
// completed at once. The context is the request's share of its flight.
void CALLBACK OnCompletion(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* share = reinterpret_cast<std::shared_ptr<Flight>*>(context);
    if (share == nullptr) return;
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {  // the handle's last call
        delete share;
        return;
    }
    if (status != WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE && status != WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE &&
        status != WINHTTP_CALLBACK_STATUS_READ_COMPLETE && status != WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
        return;
    }
    Flight& flight = **share;
    {
        std::lock_guard<std::mutex> lock(flight.mutex);
        flight.completion = status;
        flight.length = length;
        flight.error = 0;
        if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR && info != nullptr) {
            flight.error = static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError;
        }
    }
    SetEvent(flight.step_done);
}

// Milliseconds left until `deadline`, none when it has passed.
DWORD WaitMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, 0x7ffffffe));
}

// Waits for the step just started. Nothing when it completed as `expected`;
// else how the post ends: a failure, Cancel(), or the end of its time.
std::optional<HttpPostResult> Await(Flight& flight, HANDLE cancelled, Clock::time_point deadline, DWORD expected) {
    // The cancel first: it wins over a completion that comes at the same moment.
    const HANDLE events[2] = {cancelled, flight.step_done};
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, events, FALSE, WaitMs(deadline));
        if (woke == WAIT_OBJECT_0) return Ended(HttpTransport::kCancelled, ERROR_WINHTTP_OPERATION_CANCELLED);
        if (woke == WAIT_TIMEOUT) return Ended(HttpTransport::kTimeout, ERROR_WINHTTP_TIMEOUT);
        if (woke != WAIT_OBJECT_0 + 1) return Failure(GetLastError());
        std::lock_guard<std::mutex> lock(flight.mutex);
        if (flight.completion == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return Failure(flight.error);
        if (flight.completion == expected) return std::nullopt;
    }
}

// The request's options: no redirect followed (a 3xx is an answer, and the
// message never goes to a host the user did not name), and WinHTTP's own
// time-outs for each phase, so that the work left behind by a post that was
// given up also ends.
bool Prepare(HINTERNET request, int32_t timeout_ms) {
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    // The wait for the answer's head has a time-out of its own (90 s unless set).
    DWORD head_ms = static_cast<DWORD>(timeout_ms);
    return WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never) &&
           WinHttpSetTimeouts(request, timeout_ms, timeout_ms, timeout_ms, timeout_ms) &&
           WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_ms, sizeof head_ms);
}

}  // namespace

HttpTransport TransportOfWinHttpError(uint32_t error) {
    switch (error) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_CONNECTION_ERROR:
        // Wine's WinHTTP passes some socket errors through as they are.
        case WSAECONNREFUSED:
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAENETDOWN:
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
            return HttpTransport::kNoNetwork;
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT:
            return HttpTransport::kTimeout;
        case ERROR_WINHTTP_OPERATION_CANCELLED:
            return HttpTransport::kCancelled;
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        case ERROR_WINHTTP_SECURE_FAILURE_PROXY:
        case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
        case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED_PROXY:
        case ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY:
        case ERROR_WINHTTP_CLIENT_CERT_NO_ACCESS_PRIVATE_KEY:
            return HttpTransport::kCertificate;
        default:
            return HttpTransport::kOther;
    }
}

HttpPoster::HttpPoster() {
    cancelled_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (cancelled_ == nullptr) {
        open_error_ = GetLastError();
        return;
    }
    const std::wstring agent = L"Morvane/" + Wide(kVersion);
    // The user's own proxy settings, from Windows 8.1 on.
    session_ = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (session_ == nullptr) {
        // Windows 7 and 8 do not know that access type: the proxy set for
        // WinHTTP itself (netsh winhttp), none unless an administrator set one.
        session_ = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
        if (session_ != nullptr) {
            // Their WinHTTP offers only TLS 1.0 unless asked, and the robots want
            // 1.2. Without the system update that brings 1.1 and 1.2 the option
            // is refused, and the handshake fails later as a certificate error.
            DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 |
                              WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
            WinHttpSetOption(session_, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
        }
    }
    if (session_ == nullptr) open_error_ = GetLastError();
}

HttpPoster::~HttpPoster() {
    if (session_ != nullptr) WinHttpCloseHandle(session_);
    if (cancelled_ != nullptr) CloseHandle(cancelled_);
}

void HttpPoster::Cancel() {
    if (cancelled_ != nullptr) SetEvent(cancelled_);
}

HttpPostResult HttpPoster::Post(const HttpPostRequest& request, int32_t timeout_ms) {
    timeout_ms = std::max(timeout_ms, int32_t{1});
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    if (session_ == nullptr) return Failure(open_error_);
    if (WaitForSingleObject(cancelled_, 0) == WAIT_OBJECT_0) {
        return Ended(HttpTransport::kCancelled, ERROR_WINHTTP_OPERATION_CANCELLED);
    }
    Target target;
    DWORD error = 0;
    if (!CrackTarget(request.url, target, error)) return Failure(error);
    // A line break in the type would start a header of its own.
    if (request.content_type.find_first_of("\r\n") != std::string::npos || request.body.size() > MAXDWORD) {
        return Failure(ERROR_INVALID_PARAMETER);
    }
    auto flight = std::make_shared<Flight>();
    if (flight->step_done == nullptr) return Failure(GetLastError());
    flight->headers = L"Content-Type: " + Wide(request.content_type);
    flight->body = request.body;

    // Declared in this order, the request is closed before its connection.
    InternetHandle connection(WinHttpConnect(session_, target.host.c_str(), target.port, 0));
    if (connection.handle == nullptr) return Failure(GetLastError());
    InternetHandle handle(WinHttpOpenRequest(connection.handle, L"POST", target.object.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             target.https ? WINHTTP_FLAG_SECURE : 0));
    if (handle.handle == nullptr) return Failure(GetLastError());
    if (!Prepare(handle.handle, timeout_ms)) return Failure(GetLastError());
    if (WinHttpSetStatusCallback(handle.handle, OnCompletion, kCompletions, 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
        return Failure(GetLastError());
    }
    // The request's share of the flight, given back at WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING.
    auto* share = new std::shared_ptr<Flight>(flight);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(share);
    if (!WinHttpSetOption(handle.handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
        error = GetLastError();
        delete share;  // the handle has no context, and its closing call passes none
        return Failure(error);
    }

    const auto length = static_cast<DWORD>(flight->body.size());
    if (!WinHttpSendRequest(handle.handle, flight->headers.c_str(), static_cast<DWORD>(-1L),
                            length == 0 ? WINHTTP_NO_REQUEST_DATA : flight->body.data(), length, length, context)) {
        return Failure(GetLastError());
    }
    if (auto ended = Await(*flight, cancelled_, deadline, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE)) return *ended;
    if (!WinHttpReceiveResponse(handle.handle, nullptr)) return Failure(GetLastError());
    if (auto ended = Await(*flight, cancelled_, deadline, WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE)) return *ended;

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(handle.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return Failure(GetLastError());
    }
    size_t filled = 0;
    while (filled < kHttpAnswerLimit) {
        // The count of bytes read comes with the completion.
        if (!WinHttpReadData(handle.handle, flight->answer.data() + filled,
                             static_cast<DWORD>(kHttpAnswerLimit - filled), nullptr)) {
            return Failure(GetLastError());
        }
        if (auto ended = Await(*flight, cancelled_, deadline, WINHTTP_CALLBACK_STATUS_READ_COMPLETE)) return *ended;
        DWORD got = 0;
        {
            std::lock_guard<std::mutex> lock(flight->mutex);
            got = flight->length;
        }
        if (got == 0) break;  // the whole body
        filled += got;
    }
    HttpPostResult result;
    result.transport = HttpTransport::kAnswered;
    result.status = static_cast<int32_t>(status);
    result.body = flight->answer.substr(0, filled);
    return result;
}

}  // namespace morvane
