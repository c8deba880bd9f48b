// IPv6 address text: the forms read, the ones refused, and the text written.
#include "config/ipv6_text.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(Ipv6Text, ReadsTheTextualFormsAndWritesTheRecommendedOne) {
    struct Case {
        const char* text;
        const char* formatted;
    } cases[] = {
        {"::", "::"},
        {"::1", "::1"},
        {"1::", "1::"},
        {"2001:db8::1", "2001:db8::1"},
        {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        {"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},  // one zero group is not shortened
        {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
        {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},        // the longest run
        {"1:0:0:2:3:0:0:4", "1::2:3:0:0:4"},      // the first of equal runs
        {"::ffff:192.0.2.1", "::ffff:c000:201"},
        {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
        {"fe80::1%12", "fe80::1%12"},
        {"fe80::1%4294967295", "fe80::1%4294967295"},
        {"fe80::1%0", "fe80::1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Ipv6Address> address = ParseIpv6(c.text);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(FormatIpv6(*address), c.formatted);
        EXPECT_EQ(ParseIpv6(FormatIpv6(*address)), address);
    }
    const Ipv6Address one = *ParseIpv6("2001:db8::1");
    EXPECT_EQ(one.bytes[0], 0x20);
    EXPECT_EQ(one.bytes[1], 0x01);
    EXPECT_EQ(one.bytes[3], 0xb8);
    EXPECT_EQ(one.bytes[15], 0x01);
    EXPECT_EQ(one.scope_id, 0u);
    EXPECT_EQ(ParseIpv6("fe80::1%12")->scope_id, 12u);
}

TEST(Ipv6Text, RefusesWhatIsNoAddress) {
    for (const char* text : {"", ":", ":::", "1", "1:2", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8::",
                             "::1:2:3:4:5:6:7:8", "1::2::3", ":1::", "1::2:", "1:2:3:4:5:6:7:8:", "12345::", "g::",
                             "::1 ", " ::1", "[::1]", "1.2.3.4", "::1.2.3", "::1.2.3.4:5", "1:2:3:4:5:6:7:1.2.3.4",
                             "::256.1.1.1", "fe80::1%", "fe80::1%eth0", "fe80::1%-1", "fe80::1%4294967296",
                             "fe80::1%1%2", "%1", "example.com"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseIpv6(text), std::nullopt);
    }
}

}  // namespace
}  // namespace morvane
