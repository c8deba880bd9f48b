// Fuzz target for the metrics server's request heads: any bytes give "read
// more" or one of the statuses the server knows, the answer never changes once
// the head is whole, loopback is never looser than a wide listener, and the
// response says its own length. The same bytes also go through the allow list,
// the dotted-address reader and the label escaping, which face the same
// untrusted or hand-written text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/ipv4_text.h"
#include "fuzz_support.h"
#include "metrics/allow_list.h"
#include "metrics/http_request.h"
#include "metrics/metrics_text.h"
#include "platform/utf.h"

namespace morvane::fuzz {
namespace {

bool Same(const HttpVerdict& a, const HttpVerdict& b) {
    return a.complete == b.complete && a.status == b.status && a.body == b.body;
}

void CheckVerdict(std::string_view bytes, const HttpVerdict& v) {
    if (!v.complete) {
        FUZZ_CHECK(bytes.size() <= kMaxRequestHead);
        FUZZ_CHECK(v.status == 0 && !v.body);
        return;
    }
    FUZZ_CHECK(v.status == 200 || v.status == 400 || v.status == 404 || v.status == 405 || v.status == 431);
    if (v.status == 200) {
        std::string_view rest = bytes;
        while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n')) rest.remove_prefix(1);
        const bool get = rest.substr(0, 4) == "GET ";
        const bool head = rest.substr(0, 5) == "HEAD ";
        FUZZ_CHECK(get || head);
        FUZZ_CHECK(v.body == get);
        // The path is /metrics, in origin form or after an absolute form's authority.
        std::string_view target = rest.substr(get ? 4 : 5);
        target = target.substr(0, target.find(' '));
        if (target.size() > 7 && (target[0] == 'h' || target[0] == 'H')) {
            const size_t path = target.find('/', target.find("://") + 3);
            FUZZ_CHECK(path != std::string_view::npos);
            target.remove_prefix(path);
        }
        FUZZ_CHECK(target.substr(0, 8) == "/metrics" && (target.size() == 8 || target[8] == '?'));
    }
}

void CheckResponse(const HttpVerdict& v) {
    const std::string metrics = "morvane_build_info{version=\"1\"} 1\n";
    const std::string response = BuildHttpResponse(v, metrics);
    // The same answer with its body, as a GET would get it: a HEAD's answer is
    // exactly its head, Content-Length included.
    HttpVerdict with_body = v;
    with_body.body = true;
    const std::string full = BuildHttpResponse(with_body, metrics);
    FUZZ_CHECK(full.rfind(response, 0) == 0);

    FUZZ_CHECK(full.rfind("HTTP/1.1 ", 0) == 0);
    const size_t split = full.find("\r\n\r\n");
    FUZZ_CHECK(split != std::string::npos);
    const std::string head = full.substr(0, split + 2);
    const std::string body = full.substr(split + 4);
    FUZZ_CHECK(head.find("\r\nConnection: close\r\n") != std::string::npos);
    FUZZ_CHECK(head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") != std::string::npos);
    const bool ok = v.complete && v.status == 200;
    FUZZ_CHECK(ok == (body == metrics));
    // An unfinished head is refused with a body; a finished one has a body unless it was HEAD.
    FUZZ_CHECK((response.size() == split + 4) == (v.complete && !v.body));
}

}  // namespace
}  // namespace morvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morvane;
    using namespace morvane::fuzz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const HttpVerdict loopback = DecideHttpRequest(bytes, HttpListener{true});
    const HttpVerdict wide = DecideHttpRequest(bytes, HttpListener{false});
    CheckVerdict(bytes, loopback);
    CheckVerdict(bytes, wide);
    FUZZ_CHECK(loopback.complete == wide.complete);
    if (loopback.complete && loopback.status == 200) FUZZ_CHECK(Same(loopback, wide));
    CheckResponse(loopback);

    // A read that stops anywhere earlier gives "read more" or the same answer.
    const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    const HttpVerdict early = DecideHttpRequest(bytes.substr(0, cut), HttpListener{true});
    if (early.complete) FUZZ_CHECK(Same(early, loopback));

    // The allow list never shuts out loopback, and a list of nothing restricts nothing.
    const AllowList list = ParseAllowList(bytes);
    FUZZ_CHECK(IsPeerAllowed(list, 0x7F000001));
    if (!list.restricted) FUZZ_CHECK(list.rules.empty() && IsPeerAllowed(list, 0xCB007109));
    for (const AllowRule& rule : list.rules) FUZZ_CHECK((rule.network & ~rule.mask) == 0);

    // An address is read only from its one canonical spelling.
    if (const auto address = ParseIpv4(bytes)) FUZZ_CHECK(FormatIpv4(*address) == bytes);

    // A label value is valid UTF-8 on one line, every quote escaped.
    const std::string escaped = EscapeLabelValue(bytes);
    FUZZ_CHECK(IsValidUtf8(escaped));
    FUZZ_CHECK(escaped.find('\n') == std::string::npos);
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\') {
            FUZZ_CHECK(i + 1 < escaped.size());
            FUZZ_CHECK(escaped[i + 1] == '\\' || escaped[i + 1] == '"' || escaped[i + 1] == 'n');
            ++i;
        } else {
            FUZZ_CHECK(escaped[i] != '"');
        }
    }
    return 0;
}
