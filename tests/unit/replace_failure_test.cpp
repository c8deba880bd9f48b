// The decision after a failed replacement of config.ini, over the replace
// call's documented error codes and a few ordinary failures.
#include "platform/replace_failure.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(ReplaceFailure, OnlyTheCodesThatLeaveTheNameEmptyMoveTheTemporaryFile) {
    struct Case {
        uint32_t error;
        AfterFailedReplace expected;
    } cases[] = {
        {1175, AfterFailedReplace::kRemoveTemporary},        // ERROR_UNABLE_TO_REMOVE_REPLACED: nothing moved
        {1176, AfterFailedReplace::kMoveTemporaryOntoName},  // ERROR_UNABLE_TO_MOVE_REPLACEMENT: old file gone
        {1177, AfterFailedReplace::kMoveTemporaryOntoName},  // ..._2: old file under another name
        {5, AfterFailedReplace::kRemoveTemporary},           // ERROR_ACCESS_DENIED
        {32, AfterFailedReplace::kRemoveTemporary},          // ERROR_SHARING_VIOLATION
        {2, AfterFailedReplace::kRemoveTemporary},           // ERROR_FILE_NOT_FOUND
        {112, AfterFailedReplace::kRemoveTemporary},         // ERROR_DISK_FULL
        {0, AfterFailedReplace::kRemoveTemporary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(DecideAfterFailedReplace(c.error), c.expected);
    }
}

}  // namespace
}  // namespace morvane
