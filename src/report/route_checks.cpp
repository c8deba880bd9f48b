// Route checks on their own threads: trace, build the tables, write the page
// into the log folder, then open it or tell where the loss begins.
#include "report/route_checks.h"

#include <cstdio>
#include <system_error>

#include "config/config_file.h"
#include "log/log_file.h"
#include "log/log_names.h"
#include "platform/file_io.h"
#include "platform/utf.h"
#include "report/route_page.h"
#include "report/route_table.h"

namespace morvane {

// Runs each route check on its own thread and turns the traces into one HTML page in the log
// folder. StartTrayCheck and StartAfterDown both hand their body to Launch, and both bodies run
// Check, which opens the page for the tray or gives a notice after a down. mutex_ guards the
// worker list, the gate and the flags; the settings are read under the app's own mutex. Stop
// cancels and joins, so a thread's use of this object ends before the object does.
std::string RoutePageName(const WallTime& t, const std::string& label_folder) {
    char name[48];
    std::snprintf(name, sizeof name, "route-%04d-%02d-%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string page = name;
    if (!label_folder.empty()) (page += '-') += label_folder;
    return page + ".html";
}

bool AfterDownGate::Allow(const Target& target, int64_t now_ms) {
    const auto key = std::make_pair(target.label, target.host);
    const auto found = last.find(key);
    // A refused call leaves the stored time alone, so repeated downs cannot push the next check
    // further away.
    if (found != last.end() && now_ms - found->second < kAfterDownSpacingMs) return false;
    last[key] = now_ms;
    return true;
}

RouteChecks::RouteChecks(AppState& app, ResultLog& log, RouteCheckHooks hooks)
    : app_(app), log_(log), hooks_(std::move(hooks)) {}

RouteChecks::~RouteChecks() { Stop(); }

bool RouteChecks::StartTrayCheck() {
    std::vector<Target> targets;
    {
        std::lock_guard<std::mutex> lock(app_.mutex);
        targets = app_.settings.targets;
    }
    // The targets are captured by value because the check outlives this call and must not hold the
    // app's mutex while it traces.
    return Launch([this, targets] { Check(targets, kRouteRounds, {}, true); }, true);
}

bool RouteChecks::StartAfterDown(const Target& target, int64_t now_ms) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The lock ends with this block because Launch takes the same non-recursive mutex.
        if (stopped_ || !gate_.Allow(target, now_ms)) return false;
    }
    const std::string folder = FolderNameForLabel(SanitizeLabel(Utf16ToUtf8(target.label)), kNameRules.utf16_units);
    return Launch([this, target, folder] { Check({target}, kShortRouteRounds, folder, false); }, false);
}

bool RouteChecks::Launch(std::function<void()> body, bool tray) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_ || (tray && tray_busy_)) return false;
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
        // The thread keeps a reference to its list entry, which stays valid while other entries
        // come and go.
        worker.thread = std::thread([this, body = std::move(body), &worker, tray] {
            body();
            if (tray) {
                std::lock_guard<std::mutex> done_lock(mutex_);
                tray_busy_ = false;
            }
            // Set after the last use of mutex_: Launch joins finished threads while holding it,
            // and would deadlock on one that still needed it.
            worker.done.store(true);
        });
    } catch (const std::system_error&) {
        workers_.pop_back();
        return false;
    }
    // Even a check that ends at once cannot clear the flag before this, since it has to wait for
    // the lock held here.
    if (tray) tray_busy_ = true;
    return true;
}

void RouteChecks::Check(const std::vector<Target>& targets, int32_t rounds, const std::string& label_folder,
                        bool tray) {
    if (!hooks_.trace || targets.empty()) return;
    const std::vector<RouteTrace> traces = hooks_.trace(targets, rounds, cancel_);
    if (cancel_.load()) return;  // the program is ending: no page, no notice
    std::vector<RouteTable> tables;
    tables.reserve(traces.size());
    for (const RouteTrace& trace : traces) tables.push_back(BuildRouteTable(trace));

    bool logging = false;
    std::string directory;
    log_.Flush(logging, directory);
    const WallTime now = hooks_.wall_now ? hooks_.wall_now() : WallTime{};
    char generated[32];
    std::snprintf(generated, sizeof generated, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    std::string page;
    if (!directory.empty()) {
        CreateLogDirectories(LogPath{directory, {}, {}});
        page = JoinPath(directory, RoutePageName(now, label_folder));
        // A page that could not be saved counts as no page, so the tray does not open it.
        if (!SaveFileContents(page, BuildRoutePage(tables, generated))) page.clear();
    }
    if (tray) {
        if (!page.empty() && hooks_.open_page) hooks_.open_page(page);
        return;
    }
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(app_.mutex);
        tell = app_.settings.alert.enabled;
    }
    if (tell && hooks_.tell && !tables.empty()) hooks_.tell(DownTraceNotice(tables.front(), targets.front().label));
}

void RouteChecks::Stop() {
    // Joining happens outside the lock, because a tray check still needs it to clear its flag.
    // Splicing moves the list nodes themselves, so references held by running threads stay good.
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
