// Which notices sound with alert_sound: bad news only, and never with it off.
#include "notice/notice_sound.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(NoticeSound, BadNewsSoundsWhenSwitchedOn) {
    struct Case {
        bool any_down, any_slow, sound_on, sounds;
    } cases[] = {
        {true, false, true, true},   {false, true, true, true},   {true, true, true, true},
        {false, false, true, false},  // back up or normal again
        {true, false, false, false},  {false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "down " << c.any_down << " slow " << c.any_slow << " on " << c.sound_on);
        EXPECT_EQ(NoticeSounds({u"t", u"x", c.any_down, c.any_slow}, c.sound_on), c.sounds);
    }
}

// From the events themselves: a lossy target sounds like a slow one; the ends
// of both, and a target back up, do not.
TEST(NoticeSound, EachKindOfNews) {
    const std::vector<Target> targets = {Target{u"A", "a"}};
    struct Case {
        AlertKind kind;
        bool sounds;
    } cases[] = {
        {AlertKind::kDown, true},       {AlertKind::kLossy, true},  {AlertKind::kSlow, true},
        {AlertKind::kUp, false},        {AlertKind::kLossNormal, false}, {AlertKind::kNormal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const auto notice = BuildAlertNotice({AlertEvent{c.kind, 0, 0}}, targets, Language::kZh);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(NoticeSounds(*notice, true), c.sounds);
    }
}

}  // namespace
}  // namespace morvane
