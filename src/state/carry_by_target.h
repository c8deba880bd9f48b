// What a reload keeps of a per-target record: a target whose label and host
// are unchanged keeps its record; a new target starts from a fresh one; a
// removed one is dropped. Each old record goes to one new target at most, in
// order, so that two lines naming the same target each keep their own.
#pragma once

#include <vector>

#include "config/settings.h"

namespace morvane {

template <typename Record>
std::vector<Record> CarryByTarget(const std::vector<Target>& before, const std::vector<Record>& records,
                                  const std::vector<Target>& after) {
    std::vector<Record> carried(after.size());
    std::vector<bool> taken(before.size(), false);
    for (size_t i = 0; i < after.size(); ++i) {
        for (size_t j = 0; j < before.size() && j < records.size(); ++j) {
            if (taken[j] || before[j].label != after[i].label || before[j].host != after[i].host) continue;
            carried[i] = records[j];
            taken[j] = true;
            break;
        }
    }
    return carried;
}

}  // namespace morvane
