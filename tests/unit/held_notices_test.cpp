// One-off news that came during a pause: all of it is kept for the pause's
// end, each notice once at its newest, with what the channels get of it, and
// a long pause keeps the newest few rather than growing without end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notice/held_notices.h"

namespace morvane {
namespace {

HeldNotice Held(const std::u16string& text, int64_t at_ms) {
    HeldNotice h;
    h.tray.title = u"指标服务";
    h.tray.text = text;
    if (at_ms > 0) {
        NoticeItem item;
        item.kind = NoticeKind::kMetrics;
        h.chat = Notice{at_ms, 480, {item}};
    }
    return h;
}

std::vector<std::u16string> Texts(const std::vector<HeldNotice>& held) {
    std::vector<std::u16string> out;
    for (const HeldNotice& h : held) out.push_back(h.tray.text);
    return out;
}

TEST(HeldNotices, KeptForThePausesEndEachOnceTheNewestFew) {
    HeldNotices held;
    HoldNotice(held, Held(u"port 9101 in use", 1000));
    HoldNotice(held, Held(u"channel failing", 0));
    HoldNotice(held, Held(u"port 9101 in use", 5000));  // told once, at its newest
    std::vector<HeldNotice> taken = TakeHeldNotices(held);
    ASSERT_EQ(Texts(taken), (std::vector<std::u16string>{u"channel failing", u"port 9101 in use"}));
    EXPECT_FALSE(taken[0].chat.has_value());
    ASSERT_TRUE(taken[1].chat.has_value());
    EXPECT_EQ(taken[1].chat->unix_ms, 5000);  // with its own time, not the pause's end
    EXPECT_TRUE(TakeHeldNotices(held).empty());

    for (int i = 0; i < 11; ++i) HoldNotice(held, Held(u"finding " + std::u16string(1, static_cast<char16_t>(u'a' + i)), 1000 + i));
    taken = TakeHeldNotices(held);
    ASSERT_EQ(taken.size(), kMaxHeldNotices);
    EXPECT_EQ(taken.front().tray.text, u"finding d");
    EXPECT_EQ(taken.back().tray.text, u"finding k");
}

}  // namespace
}  // namespace morvane
