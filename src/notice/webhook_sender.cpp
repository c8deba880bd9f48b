// The delivery thread: takes what each channel's schedule says is due, posts
// it through the hook without holding the lock (so Send() never waits for a
// channel), notes the answer and tells the tray what is news.
#include "notice/webhook_sender.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "notice/chat_payload.h"

namespace morvane {
namespace {

// The longest the thread sleeps without looking at the clock again: the
// schedule's clock may jump (a sleep of the computer) while the wait's does not.
constexpr int64_t kLongestWaitMs = 30 * 1000;

bool SameChannel(const Webhook& a, const Webhook& b) {
    return a.kind == b.kind && a.url == b.url && a.secret == b.secret;
}

AlertNotice FailingNotice(const Webhook& channel, const ChannelAnswer& answer, Language language) {
    AlertNotice notice;
    notice.title = Text(language, TextId::kDeliveryFailedTitle);
    const TextId id = answer.verdict == AnswerVerdict::kRefused ? TextId::kDeliveryRefused : TextId::kDeliveryRetrying;
    notice.text = CutWithEllipsis(
        FormatText(language, id, {ChannelName(channel, language), AnswerReason(answer, language)}),
        kNoticeTextMaxUnits);
    notice.any_slow = true;  // amber: the panel works, the messages do not get through
    return notice;
}

AlertNotice BackNotice(const Webhook& channel, Language language) {
    AlertNotice notice;
    notice.title = Text(language, TextId::kDeliveryBackTitle);
    notice.text = CutWithEllipsis(FormatText(language, TextId::kDeliveryBack, {ChannelName(channel, language)}),
                                  kNoticeTextMaxUnits);
    return notice;
}

}  // namespace

WebhookSender::WebhookSender(WebhookSenderHooks hooks) : hooks_(std::move(hooks)) {}

WebhookSender::~WebhookSender() { Stop(); }

void WebhookSender::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || thread_.joinable()) return;
    thread_ = std::thread([this] { Run(); });
}

void WebhookSender::SetChannels(std::vector<Webhook> channels) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<Channel>> next;
    next.reserve(channels.size());
    for (Webhook& webhook : channels) {
        // An unchanged channel keeps its queue; each old one serves one new line.
        const auto kept = std::find_if(channels_.begin(), channels_.end(), [&webhook](const auto& old) {
            return old && SameChannel(old->webhook, webhook);
        });
        if (kept != channels_.end()) {
            next.push_back(std::move(*kept));
        } else {
            next.push_back(std::make_shared<Channel>(Channel{std::move(webhook), {}}));
        }
    }
    channels_ = std::move(next);
    cursor_ = 0;
    work_ = true;
    changed_.notify_all();
}

void WebhookSender::Send(Notice notice) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || channels_.empty()) return;
    const int64_t now = Now();
    for (size_t i = 0; i + 1 < channels_.size(); ++i) QueueNotice(channels_[i]->queue, notice, now);
    QueueNotice(channels_.back()->queue, std::move(notice), now);
    work_ = true;
    changed_.notify_all();
}

void WebhookSender::SendTest(int32_t utc_offset_minutes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || channels_.empty()) return;
    TestRun run;
    run.notice.unix_ms = Now();
    run.notice.utc_offset_minutes = utc_offset_minutes;
    run.notice.items.push_back(NoticeItem{});  // a kTest item
    run.notice.items.back().kind = NoticeKind::kTest;
    for (const auto& channel : channels_) run.channels.push_back(channel->webhook);
    tests_.push_back(std::move(run));
    work_ = true;
    changed_.notify_all();
}

void WebhookSender::Stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    for (const auto& channel : channels_) channel->queue.waiting.clear();
    tests_.clear();
    changed_.notify_all();
    const bool finished =
        changed_.wait_for(lock, std::chrono::milliseconds(kStopGraceMs), [this] { return !posting_; });
    lock.unlock();
    if (!finished && hooks_.cancel_posts) hooks_.cancel_posts();
    if (thread_.joinable()) thread_.join();
}

bool WebhookSender::HasChannels() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !channels_.empty();
}

int64_t WebhookSender::Now() const { return hooks_.unix_now_ms ? hooks_.unix_now_ms() : 0; }

MessageContext WebhookSender::Context() const { return hooks_.context ? hooks_.context() : MessageContext{}; }

void WebhookSender::Run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            work_ = false;
        }
        const int64_t wake = RunDueSends();
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopping_) return;
        if (work_) continue;
        const int64_t wait_ms = wake == kNoWake ? kLongestWaitMs : std::clamp<int64_t>(wake - Now(), 0, kLongestWaitMs);
        changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return stopping_ || work_; });
    }
}

int64_t WebhookSender::RunDueSends() {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopping_) return kNoWake;
        if (!tests_.empty()) {
            const TestRun run = std::move(tests_.front());
            tests_.pop_front();
            lock.unlock();
            RunTest(run);
            continue;
        }
        const int64_t now = Now();
        std::shared_ptr<Channel> due;
        for (size_t k = 0; k < channels_.size() && !due; ++k) {
            const size_t i = (cursor_ + k) % channels_.size();
            if (!SendDue(channels_[i]->queue, now)) continue;
            due = channels_[i];
            cursor_ = i + 1;
        }
        if (!due) {
            int64_t wake = kNoWake;
            for (const auto& channel : channels_) wake = std::min(wake, NextWake(channel->queue, now));
            return wake;
        }
        std::vector<Notice> batch = TakeBatch(due->queue, now);
        lock.unlock();
        PostBatch(due, std::move(batch), now);
    }
}

HttpPostResult WebhookSender::Post(const HttpPostRequest& request) {
    HttpPostResult cancelled;
    cancelled.transport = HttpTransport::kCancelled;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return cancelled;
        posting_ = true;
    }
    HttpPostResult result = hooks_.post ? hooks_.post(request) : cancelled;
    std::lock_guard<std::mutex> lock(mutex_);
    posting_ = false;
    changed_.notify_all();
    return result;
}

void WebhookSender::PostBatch(const std::shared_ptr<Channel>& channel, std::vector<Notice> batch, int64_t now_ms) {
    const MessageContext context = Context();
    const ChannelAnswer answer = ReadChannelAnswer(
        channel->webhook.kind, Post(BuildChannelRequest(channel->webhook, batch, context, now_ms)));
    std::optional<AlertNotice> news;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        // A channel removed meanwhile is gone with its queue; one kept is still here.
        if (std::find(channels_.begin(), channels_.end(), channel) == channels_.end()) return;
        switch (NoteResult(channel->queue, std::move(batch), answer.verdict, Now())) {
            case DeliveryNews::kNone: break;
            case DeliveryNews::kFailing: news = FailingNotice(channel->webhook, answer, context.language); break;
            case DeliveryNews::kBack: news = BackNotice(channel->webhook, context.language); break;
        }
    }
    if (news && hooks_.tell) hooks_.tell(*news);
}

void WebhookSender::RunTest(const TestRun& run) {
    const MessageContext context = Context();
    const Language language = context.language;
    std::u16string outcomes;
    bool all_delivered = true;
    for (const Webhook& channel : run.channels) {
        const ChannelAnswer answer =
            ReadChannelAnswer(channel.kind, Post(BuildChannelRequest(channel, {run.notice}, context, Now())));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
        }
        const bool delivered = answer.verdict == AnswerVerdict::kDelivered;
        all_delivered = all_delivered && delivered;
        if (!outcomes.empty()) outcomes += Text(language, TextId::kDeliveryTestSeparator);
        outcomes += FormatText(language, TextId::kDeliveryTestOutcome,
                               {ChannelName(channel, language),
                                delivered ? std::u16string(Text(language, TextId::kDeliveryTestDelivered))
                                          : AnswerReason(answer, language)});
    }
    AlertNotice notice;
    notice.title = Text(language, TextId::kDeliveryTestTitle);
    notice.text = CutWithEllipsis(std::move(outcomes), kNoticeTextMaxUnits);
    notice.any_slow = !all_delivered;
    notice.asked = true;
    if (hooks_.tell) hooks_.tell(notice);
}

}  // namespace morvane
