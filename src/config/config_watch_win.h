// Watches config.ini on disk and tells when someone else changed it, so that
// the program can reload it by itself. A thread of its own sleeps on the folder's
// change notification (the folder at the end of the link when config.ini is a
// symbolic link) and its stop event, and wakes on a timer only for the half
// second of quiet after a change.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace morvane {

struct ConfigWatchState;

class ConfigWatch {
public:
    // Starts watching `config_path` (UTF-8) at once; `on_change` is called on the
    // watch's thread, once per change after half a second of quiet.
    ConfigWatch(const std::string& config_path, std::function<void()> on_change);
    ConfigWatch(const ConfigWatch&) = delete;
    ConfigWatch& operator=(const ConfigWatch&) = delete;
    // Stops the thread and waits for it; no call of `on_change` comes after.
    ~ConfigWatch();

    // To be called right after each of the program's own saves of the file:
    // the file as it is now is not a change.
    void NoteOwnSave();

    // False when the folder could not be watched; changes then go unnoticed
    // and the tray's reload command is the only way.
    bool Watching() const;

private:
    std::unique_ptr<ConfigWatchState> state_;
    std::thread thread_;
};

}  // namespace morvane
