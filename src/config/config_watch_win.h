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

    // Runs one of the program's own saves of the file and returns what `save`
    // returns. The file the save leaves is not a change; one it found that was
    // someone else's (their text now read into ours) is.
    bool OwnSave(const std::function<bool()>& save);

    // False while the folder is not watched: it could not be opened, or its
    // watch was lost (the folder removed, a network folder gone) and is being
    // opened again, at growing intervals. Changes made meanwhile are found
    // when it opens; the tray's reload command works all along.
    bool Watching() const;

private:
    std::unique_ptr<ConfigWatchState> state_;
    std::thread thread_;
};

}  // namespace morvane
