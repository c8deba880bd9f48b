// A scraper's connection against a fake clock: the answer made once the head
// is whole, the head's and the send's deadlines, and when it may be closed.
#include "metrics/metrics_client.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const Clock::time_point kT0 = Clock::time_point{} + std::chrono::hours(1);
constexpr HttpListener kLoopback{true};
const char kScrape[] = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:9101\r\n\r\n";

TEST(MetricsClient, AHeadInPiecesIsAnsweredOnceWholeAndDoneWhenSent) {
    int renders = 0;
    const auto render = [&renders] {
        ++renders;
        return std::string("up 1\n");
    };
    MetricsClient c = OpenMetricsClient(kT0);
    const std::string head = kScrape;
    ClientReceived(c, head.substr(0, 20), kT0 + milliseconds(100), kLoopback, render);
    EXPECT_EQ(c.phase, ClientPhase::kReading);
    EXPECT_EQ(renders, 0);
    ClientReceived(c, head.substr(20) + "extra", kT0 + milliseconds(1500), kLoopback, render);
    ASSERT_EQ(c.phase, ClientPhase::kSending);
    EXPECT_EQ(renders, 1);
    const std::string answer = BuildHttpResponse(HttpVerdict{true, 200, true}, "up 1\n");
    EXPECT_EQ(ClientUnsent(c), answer);
    // The send has its own two seconds from the answer, not from the connect.
    EXPECT_EQ(c.deadline, kT0 + milliseconds(1500) + kAnswerSendDeadline);

    ClientReceived(c, "GET /metrics HTTP/1.1\r\n\r\n", kT0 + milliseconds(1600), kLoopback, render);
    EXPECT_EQ(renders, 1);
    ClientSent(c, 10);
    EXPECT_EQ(ClientUnsent(c), answer.substr(10));
    ClientSent(c, answer.size() - 11);
    EXPECT_EQ(c.phase, ClientPhase::kSending);
    ClientSent(c, 1);
    EXPECT_EQ(c.phase, ClientPhase::kDone);
    EXPECT_TRUE(ClientUnsent(c).empty());
}

TEST(MetricsClient, OnlyA200RendersAndHeadSendsNoBody) {
    const struct {
        const char* head;
        bool renders;
        std::string answer;
    } cases[] = {
        {kScrape, true, BuildHttpResponse(HttpVerdict{true, 200, true}, "text\n")},
        {"HEAD /metrics HTTP/1.0\r\n\r\n", true, BuildHttpResponse(HttpVerdict{true, 200, false}, "text\n")},
        {"GET /other HTTP/1.0\r\n\r\n", false, BuildHttpResponse(HttpVerdict{true, 404, true}, "")},
        {"GET /metrics HTTP/1.1\r\nHost: evil.example\r\n\r\n", false,
         BuildHttpResponse(HttpVerdict{true, 400, true}, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        bool rendered = false;
        MetricsClient client = OpenMetricsClient(kT0);
        ClientReceived(client, c.head, kT0, kLoopback, [&rendered] {
            rendered = true;
            return std::string("text\n");
        });
        EXPECT_EQ(rendered, c.renders);
        EXPECT_EQ(ClientUnsent(client), c.answer);
    }
}

// No client holds a connection past the head's deadline plus the send's.
TEST(MetricsClient, DeadlinesEndEveryPhase) {
    const auto render = [] { return std::string("x\n"); };
    // Silent, or a head that never ends: a 400 at two seconds, then two for sending it.
    for (const char* partial : {"", "GET /metrics HT"}) {
        SCOPED_TRACE(partial);
        MetricsClient c = OpenMetricsClient(kT0);
        ClientReceived(c, partial, kT0, kLoopback, render);
        ClientCheckDeadline(c, kT0 + kRequestHeadDeadline - milliseconds(1));
        EXPECT_EQ(c.phase, ClientPhase::kReading);
        ClientCheckDeadline(c, kT0 + kRequestHeadDeadline);
        ASSERT_EQ(c.phase, ClientPhase::kSending);
        EXPECT_EQ(ClientUnsent(c), BuildHttpResponse(HttpVerdict{true, 400, true}, ""));
        ClientCheckDeadline(c, kT0 + kRequestHeadDeadline + kAnswerSendDeadline - milliseconds(1));
        EXPECT_EQ(c.phase, ClientPhase::kSending);
        ClientCheckDeadline(c, kT0 + kRequestHeadDeadline + kAnswerSendDeadline);
        EXPECT_EQ(c.phase, ClientPhase::kDone);
    }
    // A peer gone before its head came is done at once; one gone while its
    // answer is on the way still gets the rest sent.
    MetricsClient reading = OpenMetricsClient(kT0);
    ClientPeerClosed(reading);
    EXPECT_EQ(reading.phase, ClientPhase::kDone);
    MetricsClient sending = OpenMetricsClient(kT0);
    ClientReceived(sending, kScrape, kT0, kLoopback, render);
    ClientPeerClosed(sending);
    EXPECT_EQ(sending.phase, ClientPhase::kSending);
}

}  // namespace
}  // namespace morvane
