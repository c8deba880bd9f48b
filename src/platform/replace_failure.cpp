// The decision after a failed replacement, kept apart from the system calls so
// that every documented outcome can be checked natively.
#include "platform/replace_failure.h"

namespace morvane {

AfterFailedReplace DecideAfterFailedReplace(uint32_t error) {
    switch (error) {
        case kErrorUnableToMoveReplacement:
        case kErrorUnableToMoveReplacement2:
            return AfterFailedReplace::kMoveTemporaryOntoName;
        default:
            // Every other failure, ERROR_UNABLE_TO_REMOVE_REPLACED among them,
            // happens before the old file leaves its name.
            return AfterFailedReplace::kRemoveTemporary;
    }
}

}  // namespace morvane
