// Words for a failed listen, in the user's terms rather than the socket's.
#include "ui/metrics_notice.h"

#include <string>

#include "config/ipv4_text.h"
#include "platform/utf.h"

namespace morvane {
namespace {

std::u16string Reason(const ListenFailure& failure) {
    switch (failure.error) {
        case ListenError::kInUse: return u"端口已被占用";
        case ListenError::kNotLocal: return u"不是本机地址";
        case ListenError::kDenied: return u"端口被保留或无权限";
        case ListenError::kOther: break;
    }
    return u"错误 " + Utf8ToUtf16(std::to_string(failure.code));
}

}  // namespace

AlertNotice BuildListenNotice(const ListenFailure& failure) {
    AlertNotice notice;
    notice.title = u"指标服务";
    const std::string endpoint = FormatIpv4(failure.address) + ":" + std::to_string(failure.port);
    notice.text = u"无法在 " + Utf8ToUtf16(endpoint) + u" 上提供指标: " + Reason(failure);
    notice.any_slow = true;  // amber: the panel works, the metrics do not
    return notice;
}

}  // namespace morvane
