// Route checks on their own threads: trace, build the tables, write the pages
// into the log folder, then open the tray's or tell where the answers end.
#include "route/route_checks.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "config/config_file.h"
#include "log/log_file.h"
#include "log/log_names.h"
#include "platform/file_io.h"
#include "platform/utf.h"
#include "route/route_page.h"
#include "route/route_table.h"
#include "state/history.h"

namespace morvane {

std::string RoutePageName(const WallTime& t, const std::string& label_folder) {
    char name[48];
    std::snprintf(name, sizeof name, "route-%04d-%02d-%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string page = name;
    if (!label_folder.empty()) (page += '-') += label_folder;
    return page + ".html";
}

std::string RoutePageLabel(const std::u16string& label) {
    // "route-YYYY-MM-DD-HHMMSS-" and ".html" around it in one file name, and the
    // page is saved through a temporary named "<page>.<pid>-<n>.tmp" beside it
    // (two 32-bit numbers): all of it within one file name's length.
    constexpr size_t kAround = 24 + 5 + 26;
    return FolderNameForLabel(SanitizeLabel(Utf16ToUtf8(label)), kNameRules.utf16_units, kMaxFolderName - kAround);
}

bool AfterDownGate::Allow(const Target& target, int64_t now_ms) {
    const auto key = std::make_pair(target.label, target.host);
    const auto found = last.find(key);
    if (found != last.end() && now_ms - found->second < kAfterDownSpacingMs) return false;
    last[key] = now_ms;
    return true;
}

RouteChecks::RouteChecks(AppState& app, ResultLog& log, RouteCheckHooks hooks)
    : app_(app), log_(log), hooks_(std::move(hooks)) {}

RouteChecks::~RouteChecks() { Stop(); }

bool RouteChecks::StartTrayCheck() {
    std::vector<Target> targets;
    std::vector<bool> down;
    {
        std::lock_guard<std::mutex> lock(app_.mutex);
        targets = app_.settings.targets;
        // A target whose newest samples make a down: its route check must not
        // take the host's silence for a host that merely ignores echo.
        const auto run = static_cast<size_t>(std::max(app_.settings.alert.lost, 1));
        for (size_t i = 0; i < targets.size(); ++i) {
            bool lost_run = false;
            if (i < app_.histories.size() && app_.histories[i]) {
                TargetHistory& history = *app_.histories[i];
                std::lock_guard<std::mutex> history_lock(history.mutex);
                lost_run = history.count >= run;
                for (size_t k = 1; lost_run && k <= run; ++k) {
                    lost_run = history.samples[(history.head + history.capacity - k) % history.capacity] < 0;
                }
            }
            down.push_back(lost_run);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_ || tray_busy_) return false;
        tray_busy_ = true;
    }
    const bool started = Launch([this, targets, down] {
        TrayCheck(targets, down);
        std::lock_guard<std::mutex> lock(mutex_);
        tray_busy_ = false;
    });
    if (!started) {
        std::lock_guard<std::mutex> lock(mutex_);
        tray_busy_ = false;
    }
    return started;
}

bool RouteChecks::StartAfterDowns(const std::vector<Target>& targets, int64_t now_ms) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) return false;
        bool any = false;
        for (const Target& target : targets) {
            if (!gate_.Allow(target, now_ms)) continue;
            pending_.push_back(target);
            any = true;
        }
        if (!any) return false;
        if (after_down_busy_) return true;  // the running check takes them next
        after_down_busy_ = true;
    }
    if (Launch([this] { AfterDowns(); })) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    after_down_busy_ = false;
    pending_.clear();
    return false;
}

bool RouteChecks::Launch(std::function<void()> body) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return false;
    // Collect the threads of checks that have finished.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done.load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    Worker& worker = workers_.emplace_back();
    try {
        worker.thread = std::thread([body = std::move(body), &worker] {
            body();
            worker.done.store(true);
        });
    } catch (const std::system_error&) {
        workers_.pop_back();
        return false;
    }
    return true;
}

// The log folder, made if missing; empty when the log is off or has no folder.
std::string RouteChecks::PageFolder() {
    bool logging = false;
    std::string directory;
    log_.Flush(logging, directory);
    if (!directory.empty()) CreateLogDirectories(LogPath{directory, {}, {}});
    return directory;
}

namespace {

std::string Generated(const WallTime& now) {
    char generated[32];
    std::snprintf(generated, sizeof generated, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return generated;
}

}  // namespace

void RouteChecks::TrayCheck(const std::vector<Target>& targets, const std::vector<bool>& down) {
    if (!hooks_.trace || targets.empty()) return;
    std::vector<RouteTrace> traces = hooks_.trace(targets, kRouteRounds, cancel_);
    if (cancel_.load()) return;  // the program is ending: no page
    std::vector<RouteTable> tables;
    tables.reserve(traces.size());
    for (size_t i = 0; i < traces.size(); ++i) {
        traces[i].target_down = i < down.size() && down[i];
        tables.push_back(BuildRouteTable(traces[i]));
    }
    const std::string directory = PageFolder();
    if (directory.empty()) return;
    const WallTime now = hooks_.wall_now ? hooks_.wall_now() : WallTime{};
    const std::string page = JoinPath(directory, RoutePageName(now));
    if (SaveFileContents(page, BuildRoutePage(tables, Generated(now), app_.language.load())) && hooks_.open_page)
        hooks_.open_page(page);
}

void RouteChecks::AfterDowns() {
    for (;;) {
        std::vector<Target> batch;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopped_ || pending_.empty()) {
                pending_.clear();
                after_down_busy_ = false;
                return;
            }
            batch.swap(pending_);
        }
        CheckAfterDowns(batch);
    }
}

void RouteChecks::CheckAfterDowns(const std::vector<Target>& targets) {
    if (!hooks_.trace || targets.empty()) return;
    std::vector<RouteTrace> traces = hooks_.trace(targets, kShortRouteRounds, cancel_);
    if (cancel_.load()) return;  // the program is ending: no page, no notice
    const std::string directory = PageFolder();
    const WallTime now = hooks_.wall_now ? hooks_.wall_now() : WallTime{};
    const Language language = app_.language.load();
    std::vector<DownTraceFinding> findings;
    for (size_t i = 0; i < traces.size() && i < targets.size(); ++i) {
        traces[i].target_down = true;
        const RouteTable table = BuildRouteTable(traces[i]);
        if (!directory.empty()) {
            SaveFileContents(JoinPath(directory, RoutePageName(now, RoutePageLabel(targets[i].label))),
                             BuildRoutePage({table}, Generated(now), language));
        }
        findings.push_back({targets[i].label, DownTraceDetail(table, language), targets[i].host});
    }
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(app_.mutex);
        tell = app_.settings.alert.enabled;
    }
    if (tell && hooks_.tell && !findings.empty()) hooks_.tell(findings);
}

void RouteChecks::Stop() {
    std::list<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        cancel_.store(true);
        workers.splice(workers.end(), workers_);
    }
    for (Worker& worker : workers) {
        if (worker.thread.joinable()) worker.thread.join();
    }
}

}  // namespace morvane
