// The delivery schedule of one channel: merging, back-off, the rate limit and
// when a failure or a recovery is news.
#include "notice/delivery_schedule.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace morvane {
namespace {

bool Fresh(const Notice& notice, int64_t now_ms) { return now_ms - notice.unix_ms <= kNoticeKeepMs; }

bool AnyFresh(const ChannelQueue& queue, int64_t now_ms) {
    return std::any_of(queue.waiting.begin(), queue.waiting.end(),
                       [now_ms](const Notice& notice) { return Fresh(notice, now_ms); });
}

// When the back-off lets the next try go; `now_ms` when it already does.
int64_t BackoffEnd(const ChannelQueue& queue, int64_t now_ms) {
    if (queue.backoff_ms == 0 || now_ms >= queue.next_try_ms) return now_ms;
    // Earlier than the failure that set the wait: the clock went back.
    if (now_ms < queue.next_try_ms - queue.backoff_ms) return now_ms;
    return queue.next_try_ms;
}

// When the rate limit leaves room for one more send; `now_ms` when it does.
// Sends stamped after `now_ms` (the clock went back) are not counted.
int64_t RateEnd(const ChannelQueue& queue, int64_t now_ms) {
    std::vector<int64_t> recent;
    for (const int64_t sent : queue.sent_ms) {
        if (sent > now_ms - kSendWindowMs && sent <= now_ms) recent.push_back(sent);
    }
    if (recent.size() < kSendsPerWindow) return now_ms;
    std::sort(recent.begin(), recent.end());
    // Room comes when all but the newest kSendsPerWindow - 1 have left the window.
    return recent[recent.size() - kSendsPerWindow] + kSendWindowMs;
}

}  // namespace

void DropStaleNotices(ChannelQueue& queue, int64_t now_ms) {
    std::erase_if(queue.waiting, [now_ms](const Notice& notice) { return !Fresh(notice, now_ms); });
}

void QueueNotice(ChannelQueue& queue, Notice notice, int64_t now_ms) {
    queue.waiting.push_back(std::move(notice));
    DropStaleNotices(queue, now_ms);
}

bool SendDue(const ChannelQueue& queue, int64_t now_ms) {
    return !queue.in_flight && AnyFresh(queue, now_ms) && BackoffEnd(queue, now_ms) <= now_ms &&
           RateEnd(queue, now_ms) <= now_ms;
}

std::vector<Notice> TakeBatch(ChannelQueue& queue, int64_t now_ms) {
    DropStaleNotices(queue, now_ms);
    std::vector<Notice> batch;
    batch.swap(queue.waiting);
    if (batch.empty()) return batch;
    queue.in_flight = true;
    std::erase_if(queue.sent_ms, [now_ms](int64_t sent) { return sent <= now_ms - kSendWindowMs || sent > now_ms; });
    queue.sent_ms.push_back(now_ms);
    return batch;
}

DeliveryNews NoteResult(ChannelQueue& queue, std::vector<Notice> batch, AnswerVerdict verdict, int64_t now_ms) {
    queue.in_flight = false;
    switch (verdict) {
        case AnswerVerdict::kDelivered:
            queue.backoff_ms = 0;
            queue.next_try_ms = 0;
            queue.failing_since_ms = -1;
            if (!queue.told_failure) return DeliveryNews::kNone;
            queue.told_failure = false;
            return DeliveryNews::kBack;
        case AnswerVerdict::kRetry:
            // The batch goes before what came while it was out, so that the
            // merged message keeps the order things happened in.
            batch.insert(batch.end(), std::make_move_iterator(queue.waiting.begin()),
                         std::make_move_iterator(queue.waiting.end()));
            queue.waiting = std::move(batch);
            DropStaleNotices(queue, now_ms);
            queue.backoff_ms = queue.backoff_ms == 0 ? kFirstBackoffMs : std::min(queue.backoff_ms * 2, kMaxBackoffMs);
            queue.next_try_ms = now_ms + queue.backoff_ms;
            if (queue.failing_since_ms < 0 || queue.failing_since_ms > now_ms) queue.failing_since_ms = now_ms;
            if (queue.told_failure || now_ms - queue.failing_since_ms < kTellFailingAfterMs) return DeliveryNews::kNone;
            queue.told_failure = true;
            return DeliveryNews::kFailing;
        case AnswerVerdict::kRefused:
            // Sending the same again will not help; what comes later is tried.
            queue.backoff_ms = 0;
            queue.next_try_ms = 0;
            queue.failing_since_ms = -1;
            if (queue.told_failure) return DeliveryNews::kNone;
            queue.told_failure = true;
            return DeliveryNews::kFailing;
    }
    return DeliveryNews::kNone;
}

int64_t NextWake(const ChannelQueue& queue, int64_t now_ms) {
    if (queue.in_flight || !AnyFresh(queue, now_ms)) return kNoWake;
    return std::max(BackoffEnd(queue, now_ms), RateEnd(queue, now_ms));
}

}  // namespace morvane
