// The text of the one tray notification that tells the user which targets
// changed state in a monitor cycle: a title by the most severe change and one
// line per kind of change, kept within the shell's fixed fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/texts.h"
#include "state/target_alerts.h"

namespace morvane {

// The shell's fields hold 64 and 256 UTF-16 units with the terminator.
inline constexpr size_t kNoticeTitleMaxUnits = 63;
inline constexpr size_t kNoticeTextMaxUnits = 255;
// A label is cut to this many units (with its "…") so that one long label
// cannot push the other changes out of the notice.
inline constexpr size_t kNoticeLabelMaxUnits = 20;
// Labels named per kind; the rest are counted as "+N".
inline constexpr size_t kNoticeLabelsPerKind = 3;

struct AlertNotice {
    std::u16string title;  // at most kNoticeTitleMaxUnits
    std::u16string text;   // one line per kind, down, up, lossy, slow, loss normal, normal;
                           // at most kNoticeTextMaxUnits
    bool any_down = false; // the notice carries the red status icon
    bool any_slow = false; // else amber when set (a slow or a lossy target), else green
    bool asked = false;    // the answer to the user's own request (the test message): shown even while paused
};

// One notice for all the events of a cycle, in `language`; nothing when there
// is none (or none names a target of `targets`).
std::optional<AlertNotice> BuildAlertNotice(const std::vector<AlertEvent>& events, const std::vector<Target>& targets,
                                            Language language);

// "A、B、C +9" ("A, B, C +9"): the first kNoticeLabelsPerKind labels, then how
// many more there are.
std::u16string LabelList(const std::vector<std::u16string>& labels, Language language);

// How long a target was down, rounded to whole seconds: "不到 1 秒", "14 秒",
// "2 分 14 秒", "1 小时 0 分 5 秒" ("under 1 s", "14 s", "2 min 14 s", ...).
std::u16string FormatDownTime(int64_t down_ms, Language language);

// `text` if it fits in `max_units` UTF-16 units, else its start ending in "…",
// never cut between the halves of a surrogate pair.
std::u16string CutWithEllipsis(std::u16string text, size_t max_units);

}  // namespace morvane
