#include "probe/icmp_status.h"

#include <limits>

namespace morvane {

HopAnswer AnswerOfStatus(uint32_t status) {
    switch (status) {
        case kIpSuccess:
            return HopAnswer::kEchoReply;
        case kIpTtlExpiredTransit:
        case kIpTimeExceeded:
            return HopAnswer::kTimeExceeded;
        case kIpDestNetUnreachable:
        case kIpDestHostUnreachable:
        case kIpDestProtUnreachable:
        case kIpDestPortUnreachable:
        case kIpDestUnreachable:
        case kIpDestScopeMismatch:
            return HopAnswer::kUnreachable;
        default:
            return HopAnswer::kLost;
    }
}

int32_t EchoSample(uint32_t status, uint32_t round_trip_ms) {
    if (AnswerOfStatus(status) != HopAnswer::kEchoReply) return -1;
    if (round_trip_ms > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(round_trip_ms);
}

}  // namespace morvane
