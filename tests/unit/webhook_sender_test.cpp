// The delivery thread with a fake post and a fake clock: notices that wait
// while a channel is unreachable go out as one message once it answers; a
// failing channel is told once and its recovery once, by name and never by
// address; a reload keeps an unchanged channel's queue; the test message
// gives one notice per call; Stop ends a post that hangs and drops the rest.
#include "notice/webhook_sender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "notice/chat_payload.h"
#include "platform/utf.h"

namespace morvane {
namespace {

constexpr int64_t kT0 = 1'700'000'000'000;  // a Unix time in milliseconds
constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;

Webhook Channel(WebhookKind kind, uint16_t port, std::string secret = {}) {
    Webhook channel;
    channel.kind = kind;
    channel.host = "127.0.0.1";
    channel.port = port;
    channel.path = "/hook?access_token=tok" + std::to_string(port) + "x";
    channel.url = "http://127.0.0.1:" + std::to_string(port) + channel.path;
    channel.secret = std::move(secret);
    return channel;
}

Notice At(int64_t unix_ms, const char16_t* label) {
    Notice notice;
    notice.unix_ms = unix_ms;
    notice.utc_offset_minutes = 480;
    NoticeItem item;
    item.kind = NoticeKind::kDown;
    item.label = label;
    item.host = "127.0.0.9";
    notice.items.push_back(item);
    return notice;
}

HttpPostResult Answered(int32_t status, std::string body = {}) {
    HttpPostResult result;
    result.transport = HttpTransport::kAnswered;
    result.status = status;
    result.body = std::move(body);
    return result;
}

HttpPostResult Unreachable() {
    HttpPostResult result;
    result.transport = HttpTransport::kNoNetwork;
    result.error = 12029;
    return result;
}

// A signed robot's address has the signature added to the channel's.
bool ToChannel(const HttpPostRequest& request, const Webhook& channel) { return request.url.starts_with(channel.url); }

// What the robot says when its signature check fails.
const std::string kSignMismatch = R"({"errcode":310000,"errmsg":"sign not match"})";
const std::string kRobotOk = R"({"errcode":0,"errmsg":"ok"})";

// The hooks' side: a clock the test moves, posts recorded and answered by `answer`.
struct Bench {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<int64_t> now{kT0};
    Language language = Language::kZh;
    std::function<HttpPostResult(const HttpPostRequest&)> answer = [](const HttpPostRequest&) { return Answered(200); };
    std::vector<HttpPostRequest> posts;
    std::vector<AlertNotice> told;
    int cancels = 0;

    WebhookSenderHooks Hooks() {
        WebhookSenderHooks hooks;
        hooks.post = [this](const HttpPostRequest& request) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                posts.push_back(request);
                changed.notify_all();
            }
            return answer(request);
        };
        hooks.cancel_posts = [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++cancels;
            changed.notify_all();
        };
        hooks.unix_now_ms = [this] { return now.load(); };
        hooks.context = [this] { return MessageContext{"1.3.0", "desk-07", language}; };
        hooks.tell = [this](const AlertNotice& notice) {
            std::lock_guard<std::mutex> lock(mutex);
            told.push_back(notice);
        };
        return hooks;
    }

    std::vector<std::string> BodiesTo(const Webhook& channel) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> bodies;
        for (const HttpPostRequest& post : posts) {
            if (ToChannel(post, channel)) bodies.push_back(post.body);
        }
        return bodies;
    }
};

// Whether `body` names the labels in this order, and no other of `all`.
bool Carries(const std::string& body, const std::vector<std::string>& labels,
             const std::vector<std::string>& all = {"alpha", "beta", "gamma"}) {
    size_t from = 0;
    for (const std::string& label : labels) {
        const size_t at = body.find("\"" + label + "\"", from);
        if (at == std::string::npos) return false;
        from = at;
    }
    for (const std::string& other : all) {
        if (std::find(labels.begin(), labels.end(), other) == labels.end() && body.find(other) != std::string::npos)
            return false;
    }
    return true;
}

TEST(WebhookSender, NoticesWaitingWhileUnreachableGoOutAsOneMessageOnceBack) {
    Bench bench;
    bool reachable = false;
    bench.answer = [&reachable](const HttpPostRequest&) { return reachable ? Answered(204) : Unreachable(); };
    WebhookSender sender(bench.Hooks());
    const Webhook channel = Channel(WebhookKind::kJson, 8001);
    sender.SetChannels({channel});

    sender.Send(At(kT0, u"alpha"));  // the uplink is down
    EXPECT_EQ(sender.RunDueSends(), kT0 + 5 * kSecond);
    bench.now = kT0 + 2 * kSecond;
    sender.Send(At(kT0 + 2 * kSecond, u"beta"));  // and back up: waits for the back-off
    EXPECT_EQ(sender.RunDueSends(), kT0 + 5 * kSecond);
    EXPECT_EQ(bench.BodiesTo(channel).size(), 1u);

    reachable = true;
    bench.now = kT0 + 5 * kSecond;
    EXPECT_EQ(sender.RunDueSends(), kNoWake);
    const std::vector<std::string> bodies = bench.BodiesTo(channel);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_TRUE(Carries(bodies[1], {"alpha", "beta"})) << bodies[1];
    EXPECT_TRUE(bench.told.empty());
}

TEST(WebhookSender, AFailingChannelIsToldOnceByNameAndItsRecoveryOnce) {
    // A refusal is told at once; failures to retry after ten minutes of them.
    struct Case {
        const char* name;
        HttpPostResult failure;
        TextId text;
        int64_t told_after_ms;  // from the first failure
    };
    const Case cases[] = {
        {"refused", Answered(200, kSignMismatch), TextId::kDeliveryRefused, 0},
        {"unreachable", Unreachable(), TextId::kDeliveryRetrying, 10 * kMinute},
    };
    for (const Language language : kLanguages) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (language == Language::kZh ? " zh" : " en"));
            Bench bench;
            bench.language = language;
            bool failing = true;
            bench.answer = [&](const HttpPostRequest&) { return failing ? c.failure : Answered(200, kRobotOk); };
            WebhookSender sender(bench.Hooks());
            const Webhook channel = Channel(WebhookKind::kDingTalk, 8002, "SEC1234567890");
            sender.SetChannels({channel});

            // A notice a minute for half an hour, the sends in between as they fall due.
            int64_t first_told = -1;
            for (int64_t minute = 0; minute < 30; ++minute) {
                bench.now = kT0 + minute * kMinute;
                sender.Send(At(bench.now, u"alpha"));
                for (int64_t wake = sender.RunDueSends(); wake < kT0 + (minute + 1) * kMinute;
                     wake = sender.RunDueSends()) {
                    bench.now = wake;
                }
                if (first_told < 0 && !bench.told.empty()) first_told = bench.now - kT0;
            }
            ASSERT_EQ(bench.told.size(), 1u);
            EXPECT_GE(first_told, c.told_after_ms);
            EXPECT_LT(first_told, c.told_after_ms + 6 * kMinute);
            const ChannelAnswer answer = ReadChannelAnswer(channel.kind, c.failure);
            EXPECT_EQ(bench.told[0].title, Text(language, TextId::kDeliveryFailedTitle));
            EXPECT_FALSE(bench.told[0].asked);  // held by a pause like any other news
            EXPECT_EQ(bench.told[0].text, FormatText(language, c.text,
                                                     {ChannelName(channel, language), AnswerReason(answer, language)}));

            failing = false;
            bench.now += 5 * kMinute;
            sender.Send(At(bench.now, u"beta"));
            sender.RunDueSends();
            ASSERT_EQ(bench.told.size(), 2u);
            EXPECT_EQ(bench.told[1].title, Text(language, TextId::kDeliveryBackTitle));
            EXPECT_NE(bench.told[1].text.find(ChannelName(channel, language)), std::u16string::npos);
            sender.Send(At(bench.now, u"gamma"));
            sender.RunDueSends();
            EXPECT_EQ(bench.told.size(), 2u);

            for (const AlertNotice& notice : bench.told) {
                const std::string text = Utf16ToUtf8(notice.title + notice.text);
                for (const std::string& secret : {std::string("tok8002x"), channel.secret, std::string("/hook")}) {
                    EXPECT_EQ(text.find(secret), std::string::npos) << text;
                }
            }
        }
    }
}

TEST(WebhookSender, AReloadKeepsAnUnchangedChannelsQueueAndDropsTheOthers) {
    Bench bench;
    bool reachable = false;
    bench.answer = [&reachable](const HttpPostRequest&) { return reachable ? Answered(200) : Unreachable(); };
    WebhookSender sender(bench.Hooks());
    const Webhook kept = Channel(WebhookKind::kJson, 8001);
    const Webhook removed = Channel(WebhookKind::kJson, 8002);
    const Webhook resigned = Channel(WebhookKind::kJson, 8003, "old secret");
    sender.SetChannels({kept, removed, resigned});
    sender.Send(At(kT0, u"alpha"));
    sender.RunDueSends();  // all three fail once and hold "alpha"

    Webhook resigned_now = resigned;
    resigned_now.secret = "new secret";
    const Webhook added = Channel(WebhookKind::kJson, 8004);
    bench.now = kT0 + 1 * kSecond;
    sender.SetChannels({added, kept, resigned_now});
    EXPECT_TRUE(sender.HasChannels());
    reachable = true;
    sender.Send(At(bench.now, u"beta"));
    // The kept channel is still in its back-off; the fresh ones send at once.
    EXPECT_EQ(sender.RunDueSends(), kT0 + 5 * kSecond);
    bench.now = kT0 + 5 * kSecond;
    EXPECT_EQ(sender.RunDueSends(), kNoWake);

    const std::vector<std::string> to_kept = bench.BodiesTo(kept);
    ASSERT_EQ(to_kept.size(), 2u);
    EXPECT_TRUE(Carries(to_kept[1], {"alpha", "beta"})) << to_kept[1];
    const std::vector<std::string> to_resigned = bench.BodiesTo(resigned);
    ASSERT_EQ(to_resigned.size(), 2u);
    EXPECT_TRUE(Carries(to_resigned[1], {"beta"})) << to_resigned[1];
    const std::vector<std::string> to_added = bench.BodiesTo(added);
    ASSERT_EQ(to_added.size(), 1u);
    EXPECT_TRUE(Carries(to_added[0], {"beta"})) << to_added[0];
    EXPECT_EQ(bench.BodiesTo(removed).size(), 1u);

    sender.SetChannels({});
    EXPECT_FALSE(sender.HasChannels());
}

TEST(WebhookSender, TheTestMessageGivesOneNoticePerCallWithEachChannelsOutcome) {
    Bench bench;
    const Webhook json = Channel(WebhookKind::kJson, 8001);
    const Webhook robot = Channel(WebhookKind::kDingTalk, 8002, "SEC1234567890");
    bench.answer = [&](const HttpPostRequest& request) {
        if (ToChannel(request, robot)) return Answered(200, kSignMismatch);
        // The webhook is down for the queue's messages and up for the test's.
        return request.body.find("alpha") != std::string::npos ? Unreachable() : Answered(200);
    };
    WebhookSender sender(bench.Hooks());
    sender.SetChannels({json, robot});
    sender.Send(At(kT0, u"alpha"));
    sender.RunDueSends();
    bench.told.clear();
    ASSERT_EQ(bench.BodiesTo(json).size(), 1u);

    const std::u16string expected =
        ChannelName(json, Language::kZh) + u": 已送达; " + ChannelName(robot, Language::kZh) + u": " +
        AnswerReason(ReadChannelAnswer(robot.kind, Answered(200, kSignMismatch)), Language::kZh);
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        sender.SendTest(480);
        sender.RunDueSends();
        ASSERT_EQ(bench.told.size(), static_cast<size_t>(call));
        EXPECT_EQ(bench.told.back().title, u"测试消息");
        EXPECT_EQ(bench.told.back().text, expected);
        EXPECT_TRUE(bench.told.back().any_slow);
        EXPECT_TRUE(bench.told.back().asked);  // the user asked: shown even while paused
        // One try per channel, apart from the queue's waiting message.
        const std::vector<std::string> to_json = bench.BodiesTo(json);
        ASSERT_EQ(to_json.size(), 1u + static_cast<size_t>(call));
        EXPECT_TRUE(Carries(to_json.back(), {"test"}, {"alpha"})) << to_json.back();
        EXPECT_EQ(bench.BodiesTo(robot).size(), 1u + static_cast<size_t>(call));
    }

    sender.SetChannels({});
    const size_t posts = bench.posts.size();
    sender.SendTest(480);
    sender.RunDueSends();
    EXPECT_EQ(bench.told.size(), 2u);
    EXPECT_EQ(bench.posts.size(), posts);
}

TEST(WebhookSender, StopEndsAHangingPostWithinThreeSecondsAndDropsTheRest) {
    struct Case {
        const char* name;
        bool hangs;  // else it answers in a moment, within the grace
    };
    for (const Case c : {Case{"hangs until cancelled", true}, Case{"answers in time", false}}) {
        SCOPED_TRACE(c.name);
        Bench bench;
        bool queued = false;  // the second notice is in the queue
        bench.answer = [&bench, &queued, c](const HttpPostRequest&) {
            std::unique_lock<std::mutex> lock(bench.mutex);
            bench.changed.wait_for(lock, std::chrono::seconds(30), [&queued] { return queued; });
            // Long enough for Stop() to have begun, well within its grace.
            const auto answer_at = std::chrono::steady_clock::now() +
                                   (c.hangs ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(500));
            bench.changed.wait_until(lock, answer_at, [&bench] { return bench.cancels > 0; });
            return bench.cancels > 0 ? HttpPostResult{HttpTransport::kCancelled, 0, {}, 0} : Answered(200);
        };
        WebhookSender sender(bench.Hooks());
        sender.SetChannels({Channel(WebhookKind::kJson, 8001)});
        sender.Start();
        sender.Send(At(kT0, u"alpha"));
        {
            std::unique_lock<std::mutex> lock(bench.mutex);
            const bool posting =
                bench.changed.wait_for(lock, std::chrono::seconds(30), [&bench] { return !bench.posts.empty(); });
            ASSERT_TRUE(posting);
        }
        sender.Send(At(kT0, u"beta"));  // queued behind the post in flight
        {
            std::lock_guard<std::mutex> lock(bench.mutex);
            queued = true;
            bench.changed.notify_all();
        }
        const auto start = std::chrono::steady_clock::now();
        sender.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        std::lock_guard<std::mutex> lock(bench.mutex);
        EXPECT_EQ(bench.cancels, c.hangs ? 1 : 0);
        EXPECT_EQ(bench.posts.size(), 1u);
        EXPECT_TRUE(bench.told.empty());
    }
}

}  // namespace
}  // namespace morvane
