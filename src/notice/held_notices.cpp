// One-off news held through a pause.
#include "notice/held_notices.h"

#include <algorithm>
#include <utility>

namespace morvane {

void HoldNotice(HeldNotices& held, HeldNotice notice) {
    std::lock_guard<std::mutex> lock(held.mutex);
    std::vector<HeldNotice>& list = held.held;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&notice](const HeldNotice& h) {
                                  return h.tray.title == notice.tray.title && h.tray.text == notice.tray.text;
                              }),
               list.end());
    list.push_back(std::move(notice));
    if (list.size() > kMaxHeldNotices) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kMaxHeldNotices));
}

std::vector<HeldNotice> TakeHeldNotices(HeldNotices& held) {
    std::lock_guard<std::mutex> lock(held.mutex);
    return std::exchange(held.held, {});
}

}  // namespace morvane
