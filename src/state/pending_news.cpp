// Keeping the tray's news until it can be shown.
#include "state/pending_news.h"

#include <algorithm>
#include <utility>

namespace morvane {

namespace {

bool SameTarget(const Target& a, const Target& b) { return a.label == b.label && a.host == b.host; }

bool AmongTargets(const Target& target, const std::vector<Target>& targets) {
    return std::any_of(targets.begin(), targets.end(), [&](const Target& t) { return SameTarget(t, target); });
}


// down/up, slow/normal and lossy/loss normal: a newer change replaces an older
// one of its own pair only, so what is told at last is each pair's latest state.
int PairOf(AlertKind kind) {
    switch (kind) {
        case AlertKind::kDown:
        case AlertKind::kUp: return 0;
        case AlertKind::kSlow:
        case AlertKind::kNormal: return 1;
        case AlertKind::kLossy:
        case AlertKind::kLossNormal: return 2;
    }
    return -1;
}

// Whether a fresh change makes a kept one out of date.
bool Replaces(const AlertEvent& fresh, const AlertEvent& kept) {
    if (PairOf(fresh.kind) == PairOf(kept.kind)) return true;
    // A down ends slowness and loss silently: a kept "slow" or "lossy" would
    // no longer be true, and no "normal" will come to end it.
    return fresh.kind == AlertKind::kDown && (kept.kind == AlertKind::kSlow || kept.kind == AlertKind::kLossy);
}

}  // namespace

void KeepNews(PendingNews& pending, const std::vector<AlertEvent>& events, const std::vector<Target>& targets) {
    auto& news = pending.news;
    // A target no longer among the targets has no news: a reload dropped it.
    news.erase(std::remove_if(news.begin(), news.end(),
                              [&](const TargetNews& kept) { return !AmongTargets(kept.target, targets); }),
               news.end());
    for (const AlertEvent& event : events) {
        if (event.target >= targets.size()) continue;
        const Target& target = targets[event.target];
        auto found = std::find_if(news.begin(), news.end(),
                                  [&](const TargetNews& n) { return SameTarget(n.target, target); });
        if (found == news.end()) {
            news.push_back({target, {event}});
            continue;
        }
        auto& kept = found->events;
        kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const AlertEvent& k) { return Replaces(event, k); }),
                   kept.end());
        kept.push_back(event);
    }
}

NewsRound PendingRound(const PendingNews& pending) {
    NewsRound round;
    for (const TargetNews& kept : pending.news) {
        for (AlertEvent event : kept.events) {
            event.target = round.targets.size();
            round.events.push_back(event);
        }
        round.targets.push_back(kept.target);
    }
    return round;
}

void NoteNoticeTried(PendingNews& pending, bool shown) {
    if (shown) {
        pending.news.clear();
        pending.refused = 0;
        return;
    }
    // A refusal of the retry parks the news; a refusal of fresh news earns it one retry.
    pending.refused = pending.refused == 1 ? 2 : 1;
}

bool RetryDue(const PendingNews& pending) { return HasNews(pending) && pending.refused == 1; }

void KeepOneOff(PendingNews& pending, KeptNotice notice) {
    auto& kept = pending.one_offs;
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const KeptNotice& k) {
                                  return k.title == notice.title && k.text == notice.text;
                              }),
               kept.end());
    kept.push_back(std::move(notice));
    if (kept.size() > kMaxKeptNotices) kept.erase(kept.begin(), kept.end() - kMaxKeptNotices);
}

void NoteIconBack(PendingNews& pending) { pending.refused = 0; }

}  // namespace morvane
