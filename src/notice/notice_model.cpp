// The stable words of the notice kinds, as a webhook's JSON carries them: a
// receiver's rules match on them, so they never change once given.
#include "notice/notice_model.h"

#include <array>

namespace morvane {

std::string_view NoticeKindWord(NoticeKind kind) {
    static constexpr std::array<std::string_view, 10> kWords = {"down",   "up",    "lossy",   "loss_normal", "slow",
                                                                "normal", "route", "metrics", "logs",        "test"};
    const auto index = static_cast<size_t>(kind);
    return index < kWords.size() ? kWords[index] : std::string_view();
}

}  // namespace morvane
