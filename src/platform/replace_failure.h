// What a failed in-place replacement of config.ini leaves behind, and what to
// do about it. The system's replace call moves the old file aside and the new
// one into its name in separate steps; its error code says how far it got.
#pragma once

#include <cstdint>

namespace morvane {

// The replace call's documented error codes that say how far it got.
inline constexpr uint32_t kErrorUnableToRemoveReplaced = 1175;      // both files keep their names
inline constexpr uint32_t kErrorUnableToMoveReplacement = 1176;     // old file gone, new one under its temporary name
inline constexpr uint32_t kErrorUnableToMoveReplacement2 = 1177;    // old file moved aside, new one under its temporary name

enum class AfterFailedReplace {
    // The old file is still in place: the temporary file is only a copy, remove it.
    kRemoveTemporary,
    // Nothing holds the name any more and the temporary file is the only copy of
    // the text: move it onto the name, and if that fails too, keep it.
    kMoveTemporaryOntoName,
};

AfterFailedReplace DecideAfterFailedReplace(uint32_t error);

}  // namespace morvane
