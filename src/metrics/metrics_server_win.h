// The metrics thread: serves GET /metrics over HTTP and keeps the .prom file,
// both from the latest snapshot that the monitor published, rendered here and
// never on the monitor thread. One thread with non-blocking sockets and
// select(), so no client, however slow, holds up another for longer than the
// head's deadline, and stopping never waits on a client. Only *_win.cpp files
// include this header.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "config/settings.h"
#include "metrics/latest_snapshot.h"
#include "metrics/listen_retry.h"

namespace morvane {

struct MetricsServerHooks {
    // The metrics settings in force, with metrics_file as a full path (empty
    // for none). Read on every turn, so a reload takes effect between turns:
    // another port or address closes the old listener and opens the new one.
    std::function<MetricsSettings()> settings;
    // A listen that failed: once for an address and port, then quiet retries.
    std::function<void(const ListenFailure&)> listen_failed;
    std::chrono::milliseconds retry_period = kListenRetryPeriod;
    // The longest wait of one turn while a socket is open; a stop takes at most this.
    std::chrono::milliseconds tick{100};
};

class MetricsServer {
public:
    MetricsServer(const LatestSnapshot& latest, MetricsServerHooks hooks);
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;
    ~MetricsServer();  // Stop()

    // Starts the thread (Winsock must be started); false when no thread could
    // be had, and the run goes on without metrics.
    bool Start();
    // Ends the thread within a turn: every connection closed, the file removed.
    void Stop();

private:
    void Run();
    bool Stopping();
    void Wait(std::chrono::milliseconds longest);  // ends early when stopped

    const LatestSnapshot& latest_;
    MetricsServerHooks hooks_;
    std::mutex mutex_;  // guards stopping_
    std::condition_variable stop_cv_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace morvane
