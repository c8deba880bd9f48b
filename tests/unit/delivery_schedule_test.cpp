// One channel's delivery schedule on a fake clock: the back-off of retries,
// notices that wait while the channel fails sent together in order, notices
// too old dropped, the rate limit of a minute, and a failing or recovered
// channel told once.
#include "notice/delivery_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

constexpr int64_t kT0 = 1'700'000'000'000;  // a Unix time in milliseconds
constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;

Notice At(int64_t unix_ms, const char16_t* label) {
    Notice notice;
    notice.unix_ms = unix_ms;
    NoticeItem item;
    item.kind = NoticeKind::kDown;
    item.label = label;
    notice.items.push_back(item);
    return notice;
}

std::vector<std::u16string> Labels(const std::vector<Notice>& batch) {
    std::vector<std::u16string> labels;
    for (const Notice& notice : batch) labels.push_back(notice.items.at(0).label);
    return labels;
}

// The first moment at or after `from` when a send is due, looked for a second at a time.
int64_t FirstDue(const ChannelQueue& queue, int64_t from, int64_t until) {
    for (int64_t t = from; t <= until; t += kSecond) {
        if (SendDue(queue, t)) return t;
    }
    return -1;
}

TEST(DeliverySchedule, RetriesBackOffFromFiveSecondsDoublingToFiveMinutes) {
    const int64_t expected_s[] = {5, 10, 20, 40, 80, 160, 300, 300, 300};
    ChannelQueue queue;
    int64_t now = kT0;
    QueueNotice(queue, At(now, u"A"), now);
    for (const int64_t wait_s : expected_s) {
        SCOPED_TRACE("wait " + std::to_string(wait_s) + " s");
        ASSERT_TRUE(SendDue(queue, now));
        ASSERT_EQ(TakeBatch(queue, now).size(), 1u);
        // Back at the front of the queue and waiting, as NoteResult puts it back.
        NoteResult(queue, {At(kT0, u"A")}, AnswerVerdict::kRetry, now);
        EXPECT_EQ(NextWake(queue, now), now + wait_s * kSecond);
        EXPECT_EQ(FirstDue(queue, now, now + 10 * kMinute), now + wait_s * kSecond);
        now += wait_s * kSecond;
    }
    // A delivery ends the back-off: the next failure waits 5 s again.
    ASSERT_TRUE(SendDue(queue, now));
    NoteResult(queue, TakeBatch(queue, now), AnswerVerdict::kDelivered, now);
    QueueNotice(queue, At(now, u"B"), now);
    NoteResult(queue, TakeBatch(queue, now), AnswerVerdict::kRetry, now);
    EXPECT_EQ(NextWake(queue, now), now + 5 * kSecond);
}

TEST(DeliverySchedule, NoticesQueuedWhileFailingGoOutAsOneBatchInOrder) {
    ChannelQueue queue;
    // The uplink goes down at kT0: the first notice cannot be sent.
    QueueNotice(queue, At(kT0, u"down"), kT0);
    std::vector<Notice> first = TakeBatch(queue, kT0);
    // One more comes while the first is out, and one during the back-off.
    QueueNotice(queue, At(kT0 + 1 * kSecond, u"lossy"), kT0 + 1 * kSecond);
    EXPECT_FALSE(SendDue(queue, kT0 + 1 * kSecond));  // one batch out at a time
    NoteResult(queue, std::move(first), AnswerVerdict::kRetry, kT0 + 2 * kSecond);
    QueueNotice(queue, At(kT0 + 3 * kSecond, u"up"), kT0 + 3 * kSecond);
    EXPECT_FALSE(SendDue(queue, kT0 + 3 * kSecond));

    const int64_t due = FirstDue(queue, kT0 + 3 * kSecond, kT0 + kMinute);
    ASSERT_EQ(due, kT0 + 7 * kSecond);
    std::vector<Notice> merged = TakeBatch(queue, due);
    EXPECT_EQ(Labels(merged), (std::vector<std::u16string>{u"down", u"lossy", u"up"}));
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].unix_ms, kT0);  // each with its real time
    EXPECT_EQ(merged[2].unix_ms, kT0 + 3 * kSecond);
    EXPECT_TRUE(queue.waiting.empty());

    EXPECT_EQ(NoteResult(queue, std::move(merged), AnswerVerdict::kDelivered, due), DeliveryNews::kNone);
    EXPECT_TRUE(queue.waiting.empty());
    EXPECT_FALSE(SendDue(queue, due + kMinute));
    EXPECT_EQ(NextWake(queue, due), kNoWake);
}

TEST(DeliverySchedule, NoticesOlderThanADayAreDropped) {
    struct Case {
        int64_t age_ms;
        bool kept;
    };
    const Case cases[] = {{0, true}, {kNoticeKeepMs - 1, true}, {kNoticeKeepMs, true}, {kNoticeKeepMs + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("age " + std::to_string(c.age_ms) + " ms");
        ChannelQueue queue;
        QueueNotice(queue, At(kT0 - c.age_ms, u"old"), kT0);
        QueueNotice(queue, At(kT0, u"new"), kT0);
        const std::vector<std::u16string> expected =
            c.kept ? std::vector<std::u16string>{u"old", u"new"} : std::vector<std::u16string>{u"new"};
        EXPECT_EQ(Labels(TakeBatch(queue, kT0)), expected);
    }

    // A notice retried for more than a day goes too, and nothing is left to wake for.
    ChannelQueue queue;
    int64_t now = kT0;
    QueueNotice(queue, At(now, u"A"), now);
    while (now <= kT0 + kNoticeKeepMs) {
        ASSERT_TRUE(SendDue(queue, now));
        NoteResult(queue, TakeBatch(queue, now), AnswerVerdict::kRetry, now);
        now = NextWake(queue, now);
        ASSERT_NE(now, kNoWake);
    }
    EXPECT_FALSE(SendDue(queue, now));
    EXPECT_EQ(NextWake(queue, now), kNoWake);
    EXPECT_TRUE(TakeBatch(queue, now).empty());
    EXPECT_FALSE(queue.in_flight);
}

TEST(DeliverySchedule, AtMostTwentySendsAMinuteTheRestMergedAfterIt) {
    // 25 notices two seconds apart, each sent at once when the schedule lets it.
    ChannelQueue queue;
    std::vector<int64_t> sends;
    std::vector<std::vector<std::u16string>> batches;
    for (int i = 0; i < 25; ++i) {
        const int64_t now = kT0 + i * 2 * kSecond;
        QueueNotice(queue, At(now, std::u16string(1, static_cast<char16_t>(u'a' + i)).c_str()), now);
        if (!SendDue(queue, now)) continue;
        sends.push_back(now);
        batches.push_back(Labels(TakeBatch(queue, now)));
        NoteResult(queue, {}, AnswerVerdict::kDelivered, now);
    }
    ASSERT_EQ(sends.size(), 20u);
    EXPECT_EQ(queue.waiting.size(), 5u);
    // The first send leaves the window a minute after it went.
    const int64_t last_queued = kT0 + 24 * 2 * kSecond;
    EXPECT_EQ(NextWake(queue, last_queued), kT0 + kMinute);
    EXPECT_EQ(FirstDue(queue, last_queued, kT0 + 2 * kMinute), kT0 + kMinute);
    EXPECT_EQ(Labels(TakeBatch(queue, kT0 + kMinute)), (std::vector<std::u16string>{u"u", u"v", u"w", u"x", u"y"}));
    sends.push_back(kT0 + kMinute);
    // No minute anywhere holds more than twenty sends.
    for (size_t i = 0; i + kSendsPerWindow < sends.size(); ++i) {
        EXPECT_GE(sends[i + kSendsPerWindow] - sends[i], kSendWindowMs);
    }
}

TEST(DeliverySchedule, RefusalToldOnceAndBackToldOnce) {
    struct Step {
        AnswerVerdict verdict;
        DeliveryNews news;
    };
    const Step steps[] = {
        {AnswerVerdict::kRefused, DeliveryNews::kFailing},   {AnswerVerdict::kRefused, DeliveryNews::kNone},
        {AnswerVerdict::kRetry, DeliveryNews::kNone},        {AnswerVerdict::kDelivered, DeliveryNews::kBack},
        {AnswerVerdict::kDelivered, DeliveryNews::kNone},    {AnswerVerdict::kRefused, DeliveryNews::kFailing},
        {AnswerVerdict::kDelivered, DeliveryNews::kBack},
    };
    ChannelQueue queue;
    int64_t now = kT0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        QueueNotice(queue, At(now, u"n"), now);
        ASSERT_TRUE(SendDue(queue, now));
        EXPECT_EQ(NoteResult(queue, TakeBatch(queue, now), steps[i].verdict, now), steps[i].news);
        if (steps[i].verdict == AnswerVerdict::kRefused) {
            // Dropped, and what comes next is tried without waiting.
            EXPECT_TRUE(queue.waiting.empty());
            QueueNotice(queue, At(now, u"later"), now);
            EXPECT_TRUE(SendDue(queue, now));
        }
        queue.waiting.clear();
        now += 10 * kMinute;  // past any back-off
    }
}

TEST(DeliverySchedule, RetriesToldAfterTenMinutesInARowOnce) {
    ChannelQueue queue;
    int64_t now = kT0;
    QueueNotice(queue, At(now, u"A"), now);
    int64_t failing_told_at = -1;
    int told = 0;
    while (now < kT0 + 30 * kMinute) {
        ASSERT_TRUE(SendDue(queue, now));
        if (NoteResult(queue, TakeBatch(queue, now), AnswerVerdict::kRetry, now) == DeliveryNews::kFailing) {
            ++told;
            if (failing_told_at < 0) failing_told_at = now;
        }
        now = NextWake(queue, now);
    }
    EXPECT_EQ(told, 1);
    // The retries go at 5, 15, 35, 75, 155, 315 and 615 s: the seventh is the first at ten minutes.
    EXPECT_EQ(failing_told_at, kT0 + 615 * kSecond);

    ASSERT_TRUE(SendDue(queue, now));
    EXPECT_EQ(NoteResult(queue, TakeBatch(queue, now), AnswerVerdict::kDelivered, now), DeliveryNews::kBack);
    // A new run of failures is counted from its own start.
    now += kSecond;
    QueueNotice(queue, At(now, u"B"), now);
    const int64_t start = now;
    NoteResult(queue, TakeBatch(queue, now), AnswerVerdict::kRetry, now);
    for (int64_t next = NextWake(queue, now); next < start + kTellFailingAfterMs; next = NextWake(queue, now)) {
        now = next;
        EXPECT_EQ(NoteResult(queue, TakeBatch(queue, now), AnswerVerdict::kRetry, now), DeliveryNews::kNone);
    }
    EXPECT_GT(now, start + 5 * kMinute);
}

TEST(DeliverySchedule, AClockThatWentBackIsNotWaitedFor) {
    ChannelQueue queue;
    QueueNotice(queue, At(kT0, u"A"), kT0);
    for (int i = 0; i < 8; ++i) NoteResult(queue, TakeBatch(queue, kT0), AnswerVerdict::kRetry, kT0);
    ASSERT_FALSE(SendDue(queue, kT0 + kSecond));
    // The clock is set an hour back: the back-off does not last an hour more.
    EXPECT_TRUE(SendDue(queue, kT0 - 60 * kMinute));
    EXPECT_EQ(NextWake(queue, kT0 - 60 * kMinute), kT0 - 60 * kMinute);
}

}  // namespace
}  // namespace morvane
