// The optional log_keep_days key: plain digits from 0 to 36500 count, anything
// else keeps every day, and the default file never names the key.
#include <gtest/gtest.h>

#include <string>

#include "config/config_file.h"

namespace morvane {
namespace {

TEST(ConfigKeepDays, OnlyPlainDaysInRangeCount) {
    const struct {
        const char* text;
        int32_t days;
    } cases[] = {
        {"", 0},
        {"log_keep_days = 30", 30},
        {"log_keep_days=1", 1},
        {"log_keep_days = 36500", 36500},
        {"log_keep_days = 036500", 36500},
        {"log_keep_days = 99999999999999999999", 0},
        {"log_keep_days = 007", 7},
        {"log_keep_days = 36501", 0},
        {"log_keep_days = 0", 0},
        {"log_keep_days = -5", 0},
        {"log_keep_days = +5", 0},
        {"log_keep_days = 30 days", 0},
        {"log_keep_days = 1e3", 0},
        {"log_keep_days = 7.5", 0},
        {"log_keep_days =", 0},
        {"log_keep_days = 30 # a month", 30},
        {"log_keep_days = 30\nlog_keep_days = x", 0},  // unreadable: keep everything, not the line before
        {"LOG_KEEP_DAYS = 30", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSettings(c.text).log_keep_days, c.days);
    }
}

TEST(ConfigKeepDays, DefaultFileKeepsEverything) {
    const std::string text = DefaultConfigText();
    EXPECT_EQ(text.find("log_keep_days"), std::string::npos);
    EXPECT_EQ(ParseSettings(text).log_keep_days, 0);
}

}  // namespace
}  // namespace morvane
