// The thread that delivers a round's news to the chat channels: Send() only
// queues, so no round ever waits for a channel; the thread posts what each
// channel's schedule says is due (notice/delivery_schedule.h), tells the tray
// when a channel stops or starts taking messages again, and runs the test
// message. The network comes in as a hook, so that the whole of it is tested
// natively with a fake post and a fake clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "config/webhook.h"
#include "notice/alert_notice.h"
#include "notice/delivery_schedule.h"
#include "notice/http_exchange.h"
#include "notice/notice_model.h"

namespace morvane {

// How long Stop() lets a post in flight finish before cancelling it.
inline constexpr int64_t kStopGraceMs = 2000;

struct WebhookSenderHooks {
    std::function<HttpPostResult(const HttpPostRequest&)> post;  // blocking; may take long
    // From Stop(): ends a post in flight at once, and any begun after it.
    std::function<void()> cancel_posts;
    std::function<int64_t()> unix_now_ms;                         // the schedule's clock (real time; a sleep jumps it)
    std::function<MessageContext()> context;                      // version, computer, language in force
    std::function<void(const AlertNotice&)> tell;                 // a tray notice
};

class WebhookSender {
public:
    explicit WebhookSender(WebhookSenderHooks hooks);
    WebhookSender(const WebhookSender&) = delete;
    WebhookSender& operator=(const WebhookSender&) = delete;
    ~WebhookSender();  // Stop()

    // Starts the thread; may throw std::system_error.
    void Start();
    // The channels of config.ini after a (re)load. A channel whose kind, URL
    // and secret are unchanged keeps its queue and state; others start afresh;
    // removed ones are dropped with what waited for them.
    void SetChannels(std::vector<Webhook> channels);
    // Queues `notice` for every channel; returns at once.
    void Send(Notice notice);
    // A test message to every channel at once, tried once each, apart from
    // the queue; one tray notice says how each channel answered. Nothing
    // without channels. The offset is the computer's, for the message's time.
    void SendTest(int32_t utc_offset_minutes);
    // Lets a post in flight finish for up to kStopGraceMs, then cancels it;
    // drops whatever else waits. Nothing is sent afterwards.
    void Stop();
    bool HasChannels() const;

    // One turn of the thread's work: the test messages asked for, then every
    // message due, each posted, its answer noted and any news told. Returns
    // when nothing more is due, with the time (unix_now_ms's) of the next
    // due send, or kNoWake. The thread calls it; tests call it without Start().
    int64_t RunDueSends();

private:
    struct Channel {
        Webhook webhook;
        ChannelQueue queue;
    };
    struct TestRun {
        Notice notice;
        std::vector<Webhook> channels;  // those in force when it was asked for
    };
    void Run();
    void RunTest(const TestRun& run);
    void PostBatch(const std::shared_ptr<Channel>& channel, std::vector<Notice> batch, int64_t now_ms);
    // The post hook, with posting_ set around it for Stop(); kCancelled once stopping.
    HttpPostResult Post(const HttpPostRequest& request);
    MessageContext Context() const;
    int64_t Now() const;

    WebhookSenderHooks hooks_;
    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Channel>> channels_;
    size_t cursor_ = 0;                 // where the next look for a due channel starts, so each gets its turn
    std::deque<TestRun> tests_;         // test messages asked for and not yet sent
    bool work_ = false;                 // something was queued since the thread last looked
    bool posting_ = false;              // a post is in flight
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace morvane
