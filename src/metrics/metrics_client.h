// One scraper's connection, from its first byte to its close, as decisions
// only: what to answer, when its time is up, when it is closed. The socket
// layer (metrics_server_win.cpp) reads, sends and closes as this says, so the
// deadlines are checked here against a fake clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "metrics/http_request.h"

namespace morvane {

// An idle or slow client holds a connection for at most these, so it can
// delay another scrape by no more than the head's deadline.
inline constexpr std::chrono::seconds kRequestHeadDeadline{2};
inline constexpr std::chrono::seconds kAnswerSendDeadline{2};
inline constexpr size_t kMaxMetricsConnections = 4;             // a further one is closed at once

enum class ClientPhase {
    kReading,  // the request head is coming
    kSending,  // the answer is going out
    kDone,     // all sent, or given up: close it now. The slot is free at
               // once; a close after a whole answer still delivers it
};

struct MetricsClient {
    ClientPhase phase = ClientPhase::kReading;
    std::string received;  // the head so far
    std::string answer;    // head and body, once decided
    size_t sent = 0;       // bytes of the answer gone out
    std::chrono::steady_clock::time_point deadline{};  // of the current phase
};

MetricsClient OpenMetricsClient(std::chrono::steady_clock::time_point now);

// Bytes read from the peer. While the head is coming they are added to it and
// the head is decided; once it is whole the answer is made, with the text
// from `render` for a 200 (also for HEAD, whose length it gives), and sending
// starts. Bytes after the head are dropped.
void ClientReceived(MetricsClient& client, std::string_view bytes, std::chrono::steady_clock::time_point now,
                    const HttpListener& listener, const std::function<std::string()>& render);

// The peer closed its side: a head that has not come never will. An answer
// on its way is still sent.
void ClientPeerClosed(MetricsClient& client);

// `count` more bytes of the answer went out; once all have, it is done.
void ClientSent(MetricsClient& client, size_t count);

// The part of the answer still to send.
std::string_view ClientUnsent(const MetricsClient& client);

// A head not whole by its deadline is answered 400 and given the send
// deadline; an answer not sent by its deadline ends it.
void ClientCheckDeadline(MetricsClient& client, std::chrono::steady_clock::time_point now);

}  // namespace morvane
