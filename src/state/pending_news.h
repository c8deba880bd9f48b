// News of targets' changes that the tray has not shown yet: kept while the
// shell has no icon of ours (early at logon, after a refused add, while the
// shell restarts) or refuses the notice, and shown as one notice once it can
// be. Kept per target and per pair of changes (down/up, slow/normal, lossy/
// loss normal), so that a down that has ended by then is told only as "back
// up", and a slow told later is never lost to a lossy that followed it. Also
// the rule for trying a refused notice again. Portable: the
// tray's Windows side only makes the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "state/target_alerts.h"

namespace morvane {

// One target's news: the changes of its latest round with any.
struct TargetNews {
    Target target;                   // a copy: a reload may drop or reorder the targets meanwhile
    std::vector<AlertEvent> events;  // their `target` index is not used here
};

// A one-off notice (a route finding, a metrics port that cannot be served,
// old logs left undeleted): told once by whoever noticed, so it must wait for
// the icon as target news does, and is then shown as it was.
struct KeptNotice {
    std::u16string title;
    std::u16string text;
    bool any_down = false;
    bool any_slow = false;
};
// The newest few are kept: at logon a handful is all there can be.
inline constexpr size_t kMaxKeptNotices = 4;

struct PendingNews {
    std::vector<TargetNews> news;  // one entry per target (label and host), in the order the news came
    std::vector<KeptNotice> one_offs;  // oldest first, at most kMaxKeptNotices, no two alike
    // Notices the shell refused in a row: after one, the next round tries
    // again; after two, the news waits for the icon's return or the next news.
    int32_t refused = 0;
};

// A round's events over its targets: a change replaces a kept change of the
// same target and pair (and a down also a kept slow or lossy, which it ends),
// and the news of a target no longer among `targets` is dropped, as a reload
// drops it.
void KeepNews(PendingNews& pending, const std::vector<AlertEvent>& events, const std::vector<Target>& targets);

inline bool HasNews(const PendingNews& pending) { return !pending.news.empty(); }

// The kept news as one round's events over their own targets, ready for
// BuildAlertNotice.
struct NewsRound {
    std::vector<AlertEvent> events;
    std::vector<Target> targets;
};
NewsRound PendingRound(const PendingNews& pending);

// After a try to show the kept news: shown, it is forgotten; refused, it is
// kept and the refusal counted.
void NoteNoticeTried(PendingNews& pending, bool shown);

// Whether the cycle's tray update is to try the kept news once more: only
// right after a single refusal.
bool RetryDue(const PendingNews& pending);

// Keeps a one-off notice that could not be shown; an identical one kept
// before goes (it is told once), and beyond kMaxKeptNotices the oldest.
void KeepOneOff(PendingNews& pending, KeptNotice notice);

// The shell has just taken the icon again: what it refused before no longer counts.
void NoteIconBack(PendingNews& pending);

}  // namespace morvane
