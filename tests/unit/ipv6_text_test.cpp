// IPv6 address text: the forms read, the ones refused, and the text written.
#include "config/ipv6_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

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
        // IPv4-mapped addresses in mixed notation (RFC 5952 section 5); other
        // addresses with zeros ahead of their last 32 bits stay hexadecimal.
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
        {"::FFFF:C000:0201", "::ffff:192.0.2.1"},
        {"0:0:0:0:0:ffff:7f00:1", "::ffff:127.0.0.1"},
        {"::ffff:0.0.0.0", "::ffff:0.0.0.0"},
        {"::ffff:1.2.3.4%7", "::ffff:1.2.3.4%7"},
        {"::ffff:0:1.2.3.4", "::ffff:0:102:304"},
        {"::1.2.3.4", "::102:304"},
        {"1::ffff:1.2.3.4", "1::ffff:102:304"},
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

TEST(Ipv6Text, TheIpv4AddressOfAMappedOne) {
    struct Case {
        const char* text;
        std::optional<uint32_t> v4;
    } cases[] = {
        {"::ffff:192.0.2.1", 0xC0000201u},
        {"::ffff:7f00:1", 0x7F000001u},
        {"::ffff:0.0.0.0", 0u},
        {"::ffff:255.255.255.255", 0xFFFFFFFFu},
        {"::ffff:1.2.3.4%3", 0x01020304u},
        {"::ffff:0:1.2.3.4", std::nullopt},
        {"::1.2.3.4", std::nullopt},
        {"::fffe:1.2.3.4", std::nullopt},
        {"1::ffff:1.2.3.4", std::nullopt},
        {"::ffff", std::nullopt},
        {"::1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Ipv6Address> address = ParseIpv6(c.text);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(MappedIpv4(*address), c.v4);
    }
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
