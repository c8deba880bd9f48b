// When a channel's messages are sent, as plain data driven by a clock: the
// notices waiting for one channel go out together as one message, a failure
// is retried with a growing back-off, each channel keeps within the robots'
// rate limit, and a channel that keeps failing is told of once, and once more
// when it works again.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "notice/chat_payload.h"
#include "notice/notice_model.h"

namespace morvane {

inline constexpr int64_t kFirstBackoffMs = 5 * 1000;
inline constexpr int64_t kMaxBackoffMs = 5 * 60 * 1000;
// A notice this old is no news any more: it is dropped from the queue unsent.
inline constexpr int64_t kNoticeKeepMs = 24 * 60 * 60 * 1000;
// The robots take at most this many messages a minute from one sender.
inline constexpr size_t kSendsPerWindow = 20;
inline constexpr int64_t kSendWindowMs = 60 * 1000;
// Failures to be retried are told once they have lasted this long in a row.
inline constexpr int64_t kTellFailingAfterMs = 10 * 60 * 1000;

// NextWake when there is nothing to wait for.
inline constexpr int64_t kNoWake = std::numeric_limits<int64_t>::max();

// One channel's queue. Times are Unix milliseconds of the schedule's clock,
// which may jump (a sleep, a corrected clock): a time "ahead" of now by more
// than the wait that set it means the clock went back, and is not waited for.
struct ChannelQueue {
    std::vector<Notice> waiting;     // oldest first; sent together as one message
    bool in_flight = false;          // a batch is out and its answer not noted yet
    int64_t next_try_ms = 0;         // after a failure: no send before this
    int64_t backoff_ms = 0;          // the wait that set next_try_ms; 0 when the last try did not fail
    std::deque<int64_t> sent_ms;     // when the sends of the last window went out, oldest first
    int64_t failing_since_ms = -1;   // the first of the failures in a row to be retried; -1 when none
    bool told_failure = false;       // the failure was told and no message got through since
};

// Adds `notice` at the end of the queue and drops notices too old to send.
void QueueNotice(ChannelQueue& queue, Notice notice, int64_t now_ms);

// Drops the waiting notices older than kNoticeKeepMs at `now_ms`.
void DropStaleNotices(ChannelQueue& queue, int64_t now_ms);

// Whether a message should go out now: something waits, nothing is in flight,
// the back-off has passed and the rate limit leaves room.
bool SendDue(const ChannelQueue& queue, int64_t now_ms);

// Everything waiting (still fresh), as one batch, oldest first; the queue is
// then in flight until NoteResult.
std::vector<Notice> TakeBatch(ChannelQueue& queue, int64_t now_ms);

enum class DeliveryNews : uint8_t {
    kNone,
    kFailing,  // tell the user that the channel does not take messages
    kBack,     // tell the user that it does again
};

// The answer to `batch` (what TakeBatch gave). A batch to retry goes back to
// the front of the queue, before what came meanwhile, and waits 5 s, then
// 10 s ... at most 5 min; a refused one is dropped. The news is kFailing on
// the first refusal or after kTellFailingAfterMs of retries in a row, and
// kBack on the first delivery after that; never twice in a row.
DeliveryNews NoteResult(ChannelQueue& queue, std::vector<Notice> batch, AnswerVerdict verdict, int64_t now_ms);

// The earliest time SendDue may turn true without anything being queued;
// kNoWake when it cannot (nothing waits, or a batch is in flight).
int64_t NextWake(const ChannelQueue& queue, int64_t now_ms);

}  // namespace morvane
