// alert_quiet: a span of local time without notices, over midnight too; an
// unreadable value is no span at all, and so is a span with equal ends. And
// the webhook lines, kept in file order with unreadable ones skipped.
#include <gtest/gtest.h>

#include <string>

#include "config/config_file.h"

namespace morvane {
namespace {

TEST(ConfigQuiet, SpanIsReadOrIgnoredWhole) {
    const struct {
        const char* text;
        int32_t from;
        int32_t to;
    } cases[] = {
        {"", -1, -1},
        {"alert_quiet = 22:00-08:00", 22 * 60, 8 * 60},
        {"alert_quiet=9:30-17:45", 9 * 60 + 30, 17 * 60 + 45},
        {"alert_quiet = 23:59 - 00:00", 23 * 60 + 59, 0},
        {"alert_quiet =", -1, -1},
        {"alert_quiet = 22:00", -1, -1},
        {"alert_quiet = 24:00-08:00", -1, -1},
        {"alert_quiet = 22:60-08:00", -1, -1},
        {"alert_quiet = 22:00-8", -1, -1},
        {"alert_quiet = 22.00-08.00", -1, -1},
        {"alert_quiet = -22:00-08:00", -1, -1},
        {"alert_quiet = 22:00-08:00x", -1, -1},
        {"alert_quiet = 22:00-08:00\nalert_quiet = off", -1, -1},  // the last line counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Settings settings = ParseSettings(c.text);
        EXPECT_EQ(settings.alert.quiet_from_minute, c.from);
        EXPECT_EQ(settings.alert.quiet_to_minute, c.to);
    }
}

TEST(ConfigQuiet, SpanOverMidnightAndEqualEnds) {
    const auto quiet = [](const char* text, int32_t hour, int32_t minute) {
        return InQuietSpan(ParseSettings(text).alert, hour * 60 + minute);
    };
    const char* night = "alert_quiet = 22:00-08:00";
    EXPECT_FALSE(quiet(night, 21, 59));
    EXPECT_TRUE(quiet(night, 22, 0));
    EXPECT_TRUE(quiet(night, 23, 59));
    EXPECT_TRUE(quiet(night, 0, 0));
    EXPECT_TRUE(quiet(night, 7, 59));
    EXPECT_FALSE(quiet(night, 8, 0));
    EXPECT_FALSE(quiet(night, 12, 0));
    const char* lunch = "alert_quiet = 12:00-13:30";
    EXPECT_FALSE(quiet(lunch, 11, 59));
    EXPECT_TRUE(quiet(lunch, 12, 0));
    EXPECT_TRUE(quiet(lunch, 13, 29));
    EXPECT_FALSE(quiet(lunch, 13, 30));
    EXPECT_FALSE(quiet(lunch, 0, 0));
    for (int32_t hour = 0; hour < 24; ++hour) {
        EXPECT_FALSE(quiet("alert_quiet = 08:00-08:00", hour, 0));
        EXPECT_FALSE(quiet("", hour, 0));
    }
}

TEST(ConfigQuiet, WebhookLinesInFileOrder) {
    const Settings settings = ParseSettings(
        "webhook = https://hooks.example.org/a\n"
        "webhook = ftp://hooks.example.org/b\n"
        "webhook = feishu|https://open.feishu.cn/open-apis/bot/v2/hook/x|SECx\n");
    ASSERT_EQ(settings.webhooks.size(), 2u);
    EXPECT_EQ(settings.webhooks[0].url, "https://hooks.example.org/a");
    EXPECT_EQ(settings.webhooks[1].kind, WebhookKind::kFeishu);
    EXPECT_EQ(settings.webhooks[1].secret, "SECx");
    EXPECT_TRUE(ParseSettings("").webhooks.empty());
}

}  // namespace
}  // namespace morvane
