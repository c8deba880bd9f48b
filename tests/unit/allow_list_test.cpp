// metrics_allow: which peers may connect. Loopback always; an unreadable entry
// is skipped; a list with nothing readable lets in no one but loopback.
#include "metrics/allow_list.h"

#include <gtest/gtest.h>

#include <string>

#include "config/ipv4_text.h"

namespace morvane {
namespace {

TEST(AllowList, PeersByTable) {
    const struct {
        const char* allow;
        const char* peer;
        bool allowed;
    } cases[] = {
        {"", "203.0.113.9", true},  // no list: the address setting alone decides
        {"  ", "203.0.113.9", true},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"192.168.5.7", "192.168.5.7", true},
        {"192.168.5.7", "192.168.5.8", false},
        {"192.168.5.7/32", "192.168.5.7", true},
        {"192.168.5.7/32", "192.168.5.6", false},
        {"192.168.5.0/24", "192.168.5.255", true},
        {"192.168.5.0/24", "192.168.6.0", false},
        {"192.168.5.99/24", "192.168.5.1", true},  // host bits in the entry are ignored
        {"10.0.0.0/8, 192.168.5.7", "10.200.3.4", true},
        {"10.0.0.0/8,192.168.5.7", "192.168.5.7", true},
        {"10.0.0.0/8, 192.168.5.7", "11.0.0.1", false},
        {"172.16.0.0/12", "172.31.255.255", true},
        {"172.16.0.0/12", "172.32.0.0", false},
        {"192.168.5.0/24", "127.0.0.1", true},  // loopback always
        {"192.168.5.0/24", "127.255.0.9", true},
        {"10.0.0.0/33, 192.168.5.7", "10.0.0.1", false},  // a bad entry is skipped, the rest hold
        {"10.0.0.0/33, 192.168.5.7", "192.168.5.7", true},
        {"10.0.0/8", "10.0.0.1", false},
        {"10.0.0.0/", "10.0.0.1", false},
        {"10.0.0.0/8x", "10.0.0.1", false},
        {"10.0.0.0/-8", "10.0.0.1", false},
        {"office", "203.0.113.9", false},  // nothing readable: loopback alone
        {"office", "127.0.0.1", true},
        {",", "203.0.113.9", false},
        {"0.0.0.0/0, junk", "8.8.4.4", true},
        // A prefix length with a leading zero is refused like an address part with one.
        {"0.0.0.0/00", "203.0.113.9", false},
        {"0.0.0.0/00, 192.168.5.7", "192.168.5.7", true},
        {"10.0.0.0/08", "10.1.2.3", false},
        {"10.0.0.0/8", "10.1.2.3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.allow) + " / " + c.peer);
        EXPECT_EQ(IsPeerAllowed(ParseAllowList(c.allow), *ParseIpv4(c.peer)), c.allowed);
    }
}

}  // namespace
}  // namespace morvane
