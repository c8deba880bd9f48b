// The UTC offset that a message's times carry, in zones east and west of
// UTC, across a year's end and a change to summer time. Natively only: the
// zone is chosen through TZ, which the C runtime under Wine does not follow.
#include "platform/wall_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace morvane {
namespace {

// Sets TZ for one scope and restores it after.
struct ZoneScope {
    std::string saved;
    bool had = false;
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            saved = old;
            had = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (had) {
            setenv("TZ", saved.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
};

TEST(UtcOffset, EastWestYearEndAndSummerTime) {
    const struct {
        const char* zone;
        int64_t unix_ms;
        int32_t minutes;
    } cases[] = {
        {"Asia/Shanghai", 1766023325000, 480},         // 2026-12-18 10:02:05 local
        {"Asia/Kolkata", 1766023325000, 330},          // half hours
        {"America/New_York", 1766023325000, -300},     // winter
        {"America/New_York", 1751328000000, -240},     // 2025-07-01: summer time
        {"Pacific/Kiritimati", 1767225599000, 840},    // 2025-12-31 23:59:59 UTC is already 2026 there
        {"America/Los_Angeles", 1767225600000, -480},  // 2026-01-01 00:00 UTC is still 2025 there
        {"UTC", 1766023325000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.unix_ms));
        ZoneScope zone(c.zone);
        EXPECT_EQ(UtcOffsetMinutes(c.unix_ms), c.minutes);
    }
}

}  // namespace
}  // namespace morvane
