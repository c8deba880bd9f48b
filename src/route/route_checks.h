// The route checks the program runs on threads of their own: the tray's check
// of every target (ten rounds, page opened when written) and the short check
// that follows a target's "down" (three rounds, a page per target kept, and
// where the answers end told in the tray). The downs of one round are traced
// together and told in one notice; downs that come while such a check runs
// wait for it and are traced together next, so a dead uplink costs one trace
// at a time, not one per target. The tracer is the platform's and comes in as
// a hook.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "log/result_log.h"
#include "platform/wall_clock.h"
#include "probe/route_trace.h"
#include "state/app_state.h"

namespace morvane {

// At most one check after a down per target per this long.
inline constexpr int64_t kAfterDownSpacingMs = 5 * 60 * 1000;

// A target told down, and where its route check found the trouble.
struct DownTraceFinding {
    std::u16string label;
    std::u16string detail;  // DownTraceDetail in the language of the check: "第 3 跳之后 (10.1.1.1)"
    std::string host;       // the target's, for the chat channels' messages
};

struct RouteCheckHooks {
    // Traces the targets in parallel over `rounds` rounds; may return early,
    // with what it has, once `cancel` is set.
    std::function<std::vector<RouteTrace>(const std::vector<Target>&, int32_t rounds, const std::atomic<bool>& cancel)>
        trace;
    std::function<WallTime()> wall_now;
    std::function<void(const std::string& page)> open_page;  // the tray's check, once written; may be empty
    // The findings of one check after downs, while notifications are on; may be empty.
    std::function<void(const std::vector<DownTraceFinding>& findings)> tell;
};

// "route-2024-05-01-101500.html"; with a label folder, "route-2024-05-01-101500-DNS.html".
std::string RoutePageName(const WallTime& t, const std::string& label_folder = {});

// The label's part of its route page's name: the label folder's rule, with the
// room that the rest of the name leaves (a long label is shortened, never lost).
std::string RoutePageLabel(const std::u16string& label);

// Whether a target (by label and host) may have its check after a down at
// `now_ms` (a steady clock): not within kAfterDownSpacingMs of its last one.
struct AfterDownGate {
    std::map<std::pair<std::u16string, std::string>, int64_t> last;
    bool Allow(const Target& target, int64_t now_ms);
};

class RouteChecks {
public:
    RouteChecks(AppState& app, ResultLog& log, RouteCheckHooks hooks);
    RouteChecks(const RouteChecks&) = delete;
    RouteChecks& operator=(const RouteChecks&) = delete;
    ~RouteChecks();  // Stop()

    // The tray's check of the targets in force; false while one is running.
    bool StartTrayCheck();
    // The short check of the targets that just went down (one round's): those
    // the gate lets through are traced together, now or after the check that
    // runs; false when none is let through (or no thread could be had).
    bool StartAfterDowns(const std::vector<Target>& targets, int64_t now_ms);
    // Cancels what runs and waits for it; nothing starts afterwards.
    void Stop();

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    bool Launch(std::function<void()> body);
    void TrayCheck(const std::vector<Target>& targets, const std::vector<bool>& down);
    void AfterDowns();
    void CheckAfterDowns(const std::vector<Target>& targets);
    std::string PageFolder();

    AppState& app_;
    ResultLog& log_;
    RouteCheckHooks hooks_;
    std::mutex mutex_;  // guards workers_, gate_, the busy flags, pending_ and stopped_
    std::list<Worker> workers_;
    AfterDownGate gate_;
    bool tray_busy_ = false;
    bool after_down_busy_ = false;
    std::vector<Target> pending_;  // downs waiting for the check after downs that runs
    bool stopped_ = false;
    std::atomic<bool> cancel_{false};
};

}  // namespace morvane
