// The program's one-off news (a route finding, a metrics port that cannot be
// served, old logs left, a chat channel that fails or works again) that comes
// while alerts are paused or in quiet hours: told once, by whoever noticed, so
// it waits for the end of the pause, as the targets' news does, and is then
// shown and sent as it was, with its own time.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "notice/alert_notice.h"
#include "notice/notice_model.h"

namespace morvane {

struct HeldNotice {
    AlertNotice tray;
    std::optional<Notice> chat;  // what the channels get; none for news of the channels themselves
};

// A pause of an hour holds a few at most; beyond that the oldest go.
inline constexpr size_t kMaxHeldNotices = 8;

// Shared by the threads that notice things and the monitor's round that tells them.
struct HeldNotices {
    std::mutex mutex;
    std::vector<HeldNotice> held;  // oldest first, no two with the same tray text
};

// Keeps `notice`; one with the same tray title and text held before goes (it
// is told once, at its newest).
void HoldNotice(HeldNotices& held, HeldNotice notice);

// Everything held, oldest first; none is held after.
std::vector<HeldNotice> TakeHeldNotices(HeldNotices& held);

}  // namespace morvane
