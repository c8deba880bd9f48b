// Which notices sound with alert_sound: bad news only, and never with it off.
#include "ui/notice_sound.h"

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

}  // namespace
}  // namespace morvane
