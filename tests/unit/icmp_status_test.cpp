// The statuses of ICMP helper replies, IPv4 and IPv6 alike: what a route check
// makes of each, and which give the echo probe a sample.
#include "probe/icmp_status.h"

#include <gtest/gtest.h>

#include <limits>

namespace morvane {
namespace {

TEST(IcmpStatus, EachStatusHasItsMeaning) {
    struct Case {
        uint32_t status;
        HopAnswer answer;
    } cases[] = {
        {kIpSuccess, HopAnswer::kEchoReply},
        {kIpTtlExpiredTransit, HopAnswer::kTimeExceeded},  // also IPv6's hop limit exceeded
        {kIpTimeExceeded, HopAnswer::kTimeExceeded},
        {kIpDestNetUnreachable, HopAnswer::kUnreachable},   // IPv6: no route
        {kIpDestHostUnreachable, HopAnswer::kUnreachable},  // IPv6: address unreachable
        {kIpDestProtUnreachable, HopAnswer::kUnreachable},  // IPv6: prohibited
        {kIpDestPortUnreachable, HopAnswer::kUnreachable},
        {kIpDestUnreachable, HopAnswer::kUnreachable},
        {kIpDestScopeMismatch, HopAnswer::kUnreachable},
        {kIpReqTimedOut, HopAnswer::kLost},
        {kIpGeneralFailure, HopAnswer::kLost},
        {11001, HopAnswer::kLost},  // IP_BUF_TOO_SMALL
        {11014, HopAnswer::kLost},  // reassembly time exceeded: no router on the way
        {12345, HopAnswer::kLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(AnswerOfStatus(c.status), c.answer);
        const int32_t sample = EchoSample(c.status, 17);
        EXPECT_EQ(sample, c.answer == HopAnswer::kEchoReply ? 17 : -1);
    }
    EXPECT_EQ(EchoSample(kIpSuccess, 0), 0);
    EXPECT_EQ(EchoSample(kIpSuccess, 0xFFFFFFFFu), std::numeric_limits<int32_t>::max());
}

}  // namespace
}  // namespace morvane
