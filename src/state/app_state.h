// The one record that the window thread and the monitor thread share.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/alert_switch.h"
#include "config/settings.h"
#include "state/history.h"
#include "state/pending_news.h"

namespace morvane {

inline constexpr int32_t kWindowWidth = 320;
inline constexpr int32_t kRowHeight = 36;    // one band per target
inline constexpr int32_t kHintHeight = 28;   // the hint line at the bottom
inline constexpr int32_t kBaseDpi = 96;      // the resolution the panel's lengths are given for

// The panel's scale on a display of `dpi` dots per inch: 1 at 96 dpi, 1.5 at 144.
inline float DpiScale(int32_t dpi) { return dpi > 0 ? static_cast<float>(dpi) / static_cast<float>(kBaseDpi) : 1.0f; }

// A length of the 96-dpi layout at `scale`, rounded to whole pixels.
inline int32_t ScaleLength(int32_t length, float scale) {
    return static_cast<int32_t>(std::lround(static_cast<float>(length) * scale));
}

// The panel's size for `targets` rows: every band is rounded on its own, so the
// rows of a scaled panel are all the same height.
inline int32_t PanelWidth(float scale) { return ScaleLength(kWindowWidth, scale); }
inline int32_t PanelHeight(size_t targets, float scale) {
    return static_cast<int32_t>(targets) * ScaleLength(kRowHeight, scale) + ScaleLength(kHintHeight, scale);
}

struct AppState {
    std::string config_path;
    std::string exe_dir;
    std::mutex mutex;  // guards settings, histories and the two alert fields below
    Settings settings;  // settings.alert.enabled is the switch's effective value
    AlertSwitch alert_switch;
    bool alert_in_file = true;  // the file's own `alert` at the last read
    std::vector<std::unique_ptr<TargetHistory>> histories;  // one per target, in target order
    std::atomic<bool> reload_requested{false};
    std::atomic<bool> click_through{false};
    // settings.language, for the threads that draw, open the menu or write a
    // page without taking `mutex`; set with the settings (TakeSettings).
    std::atomic<Language> language{Language::kZh};

    // Tray icon state, used by the Windows layer only. The notification block
    // is rebuilt from these on every call, so no Windows type appears here.
    // tray_mutex keeps a monitor-thread update from overlapping the removal
    // at window destruction, so the icon handle is destroyed exactly once.
    std::mutex tray_mutex;
    void* tray_icon = nullptr;  // HICON currently shown, owned
    bool tray_added = false;
    PendingNews tray_news;  // changes not shown yet (no icon, or a refused notice); under tray_mutex

    // Alerts paused from the tray until this Unix time in milliseconds; 0 = not paused.
    std::atomic<int64_t> pause_until_ms{0};
    // The system is going to sleep or has woken (WM_POWERBROADCAST): the
    // monitor holds alerts back from its next round on.
    std::atomic<bool> power_hold_requested{false};

    // The panel's dots per inch: those of the monitor it is on. Set at start-up and
    // by the window thread when the panel is moved to a monitor of another
    // scaling; the monitor thread reads it for every frame.
    std::atomic<int32_t> dpi{kBaseDpi};
    // The window's size for the targets in force, at the dpi of the last
    // ApplySettings (each frame sizes the window again from dpi).
    int32_t window_width = kWindowWidth;
    int32_t window_height = 140;
};

}  // namespace morvane
