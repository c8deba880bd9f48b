// Keeping the tray's news until it can be shown.
#include "state/pending_news.h"

#include <algorithm>

namespace morvane {

namespace {

bool SameTarget(const Target& a, const Target& b) { return a.label == b.label && a.host == b.host; }

bool AmongTargets(const Target& target, const std::vector<Target>& targets) {
    return std::any_of(targets.begin(), targets.end(), [&](const Target& t) { return SameTarget(t, target); });
}

}  // namespace

void KeepNews(PendingNews& pending, const std::vector<AlertEvent>& events, const std::vector<Target>& targets) {
    // This round's news per target first, so that several changes of one
    // target in one round all stay.
    std::vector<TargetNews> fresh;
    for (const AlertEvent& event : events) {
        if (event.target >= targets.size()) continue;
        const Target& target = targets[event.target];
        const auto same = [&](const TargetNews& n) { return SameTarget(n.target, target); };
        const auto found = std::find_if(fresh.begin(), fresh.end(), same);
        if (found != fresh.end()) {
            found->events.push_back(event);
        } else {
            fresh.push_back({target, {event}});
        }
    }
    auto& news = pending.news;
    const auto outdated = [&](const TargetNews& kept) {
        return !AmongTargets(kept.target, targets) ||
               std::any_of(fresh.begin(), fresh.end(), [&](const TargetNews& n) { return SameTarget(n.target, kept.target); });
    };
    news.erase(std::remove_if(news.begin(), news.end(), outdated), news.end());
    news.insert(news.end(), fresh.begin(), fresh.end());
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

void NoteIconBack(PendingNews& pending) { pending.refused = 0; }

}  // namespace morvane
