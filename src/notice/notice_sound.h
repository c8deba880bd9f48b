// Which notices also play the system's alert sound: the bad news, which the
// user should hear even while the shell holds the notice back (a full-screen
// game or presentation). Good news stays silent.
#pragma once

#include "notice/alert_notice.h"

namespace morvane {

// `sound_on` is the alert_sound setting.
inline bool NoticeSounds(const AlertNotice& notice, bool sound_on) {
    return sound_on && (notice.any_down || notice.any_slow);
}

}  // namespace morvane
