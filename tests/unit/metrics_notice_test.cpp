// The tray notice of a metrics port that cannot be listened on.
#include "notice/metrics_notice.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(MetricsNotice, NamesTheAddressThePortAndTheReason) {
    const struct {
        ListenFailure failure;
        Language language;
        std::u16string title;
        std::u16string text;
    } cases[] = {
        {{0x7F000001, 9101, ListenError::kInUse, 10048}, Language::kZh, u"指标服务",
         u"无法在 127.0.0.1:9101 上提供指标: 端口已被占用"},
        {{0xC0A80105, 65535, ListenError::kNotLocal, 10049}, Language::kZh, u"指标服务",
         u"无法在 192.168.1.5:65535 上提供指标: 不是本机地址"},
        {{0, 1, ListenError::kDenied, 10013}, Language::kZh, u"指标服务", u"无法在 0.0.0.0:1 上提供指标: 端口被保留或无权限"},
        {{0x7F000001, 9101, ListenError::kOther, 10055}, Language::kZh, u"指标服务",
         u"无法在 127.0.0.1:9101 上提供指标: 错误 10055"},
        {{0x7F000001, 9101, ListenError::kInUse, 10048}, Language::kEn, u"Metrics",
         u"Cannot serve metrics on 127.0.0.1:9101: the port is in use"},
        {{0x7F000001, 9101, ListenError::kOther, 10055}, Language::kEn, u"Metrics",
         u"Cannot serve metrics on 127.0.0.1:9101: error 10055"},
    };
    for (const auto& c : cases) {
        const AlertNotice notice = BuildListenNotice(c.failure, c.language);
        EXPECT_EQ(notice.title, c.title);
        EXPECT_EQ(notice.text, c.text);
        EXPECT_FALSE(notice.any_down);
    }
}

}  // namespace
}  // namespace morvane
