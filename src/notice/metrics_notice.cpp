// Words for a failed listen, in the user's terms rather than the socket's.
#include "notice/metrics_notice.h"

#include <string>

#include "config/ipv4_text.h"
#include "platform/utf.h"

namespace morvane {
namespace {

std::u16string Reason(const ListenFailure& failure, Language language) {
    switch (failure.error) {
        case ListenError::kInUse: return std::u16string(Text(language, TextId::kMetricsWhyInUse));
        case ListenError::kNotLocal: return std::u16string(Text(language, TextId::kMetricsWhyNotLocal));
        case ListenError::kDenied: return std::u16string(Text(language, TextId::kMetricsWhyDenied));
        case ListenError::kOther: break;
    }
    return FormatText(language, TextId::kMetricsWhyOther, {Utf8ToUtf16(std::to_string(failure.code))});
}

}  // namespace

AlertNotice BuildListenNotice(const ListenFailure& failure, Language language) {
    AlertNotice notice;
    notice.title = Text(language, TextId::kMetricsTitle);
    const std::string endpoint = FormatIpv4(failure.address) + ":" + std::to_string(failure.port);
    notice.text = FormatText(language, TextId::kMetricsListenFailed, {Utf8ToUtf16(endpoint), Reason(failure, language)});
    notice.any_slow = true;  // amber: the panel works, the metrics do not
    return notice;
}

}  // namespace morvane
