// A scraper's connection as a small state machine over the request decision.
#include "metrics/metrics_client.h"

#include <utility>

namespace morvane {
namespace {

void StartAnswer(MetricsClient& client, std::string answer, std::chrono::steady_clock::time_point now) {
    client.received.clear();
    client.answer = std::move(answer);
    client.sent = 0;
    client.phase = ClientPhase::kSending;
    client.deadline = now + kAnswerSendDeadline;
}

}  // namespace

MetricsClient OpenMetricsClient(std::chrono::steady_clock::time_point now) {
    MetricsClient client;
    client.deadline = now + kRequestHeadDeadline;
    return client;
}

void ClientReceived(MetricsClient& client, std::string_view bytes, std::chrono::steady_clock::time_point now,
                    const HttpListener& listener, const std::function<std::string()>& render) {
    if (client.phase != ClientPhase::kReading) return;
    client.received.append(bytes);
    const HttpVerdict verdict = DecideHttpRequest(client.received, listener);
    if (!verdict.complete) return;
    const std::string text = verdict.status == 200 ? render() : std::string();
    StartAnswer(client, BuildHttpResponse(verdict, text), now);
}

void ClientPeerClosed(MetricsClient& client) {
    if (client.phase != ClientPhase::kSending) client.phase = ClientPhase::kDone;
}

void ClientSent(MetricsClient& client, size_t count) {
    client.sent += count;
    if (client.phase == ClientPhase::kSending && client.sent >= client.answer.size()) {
        client.phase = ClientPhase::kDone;
    }
}

std::string_view ClientUnsent(const MetricsClient& client) {
    if (client.phase != ClientPhase::kSending) return {};
    return std::string_view(client.answer).substr(client.sent);
}

void ClientCheckDeadline(MetricsClient& client, std::chrono::steady_clock::time_point now) {
    if (now < client.deadline) return;
    if (client.phase == ClientPhase::kReading) {
        StartAnswer(client, BuildHttpResponse(HttpVerdict{}, {}), now);
    } else {
        client.phase = ClientPhase::kDone;
    }
}

}  // namespace morvane
