// The one record that the window thread and the monitor thread share.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/settings.h"
#include "state/history.h"

namespace morvane {

inline constexpr int32_t kWindowWidth = 320;
inline constexpr int32_t kRowHeight = 36;    // one band per target
inline constexpr int32_t kHintHeight = 28;   // the hint line at the bottom

struct AppState {
    std::string config_path;
    std::string exe_dir;
    std::mutex mutex;  // guards settings and histories
    Settings settings;
    std::vector<std::unique_ptr<TargetHistory>> histories;  // one per target, in target order
    std::atomic<bool> reload_requested{false};
    std::atomic<bool> click_through{false};

    // Tray icon state, used by the Windows layer only. The notification block
    // is rebuilt from these on every call, so no Windows type appears here.
    // tray_mutex keeps a monitor-thread update from overlapping the removal
    // at window destruction, so the icon handle is destroyed exactly once.
    std::mutex tray_mutex;
    void* tray_icon = nullptr;  // HICON currently shown, owned
    bool tray_added = false;

    int32_t window_width = kWindowWidth;
    int32_t window_height = 140;
};

}  // namespace morvane
