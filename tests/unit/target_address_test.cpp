// The host text of a target: echo as before, TCP with a port, IPv6 literals,
// the family prefixes, and what is no target at all.
#include "config/target_address.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(TargetAddress, Forms) {
    constexpr auto kEcho = ProbeKind::kEcho;
    constexpr auto kTcp = ProbeKind::kTcp;
    constexpr auto kAny = AddressFamily::kAny;
    constexpr auto kV4 = AddressFamily::kIpv4;
    constexpr auto kV6 = AddressFamily::kIpv6;
    struct Case {
        const char* host;
        bool valid;
        ProbeKind kind;
        const char* name;
        uint16_t port;
        AddressFamily family;
    } cases[] = {
        // Hosts without a colon keep meaning an echo, whatever else they hold.
        {"1.1.1.1", true, kEcho, "1.1.1.1", 0, kAny},
        {"www.example.com", true, kEcho, "www.example.com", 0, kAny},
        {"host name", true, kEcho, "host name", 0, kAny},
        {"h]", true, kEcho, "h]", 0, kAny},
        {"v6", true, kEcho, "v6", 0, kAny},
        // One colon: a TCP port.
        {"example.com:443", true, kTcp, "example.com", 443, kAny},
        {"127.0.0.1:1", true, kTcp, "127.0.0.1", 1, kAny},
        {"127.0.0.1:65535", true, kTcp, "127.0.0.1", 65535, kAny},
        {"h:080", true, kTcp, "h", 80, kAny},
        {"h:0", false, kEcho, "", 0, kAny},
        {"h:65536", false, kEcho, "", 0, kAny},
        {"h:99999999999999999999", false, kEcho, "", 0, kAny},
        {"h:x", false, kEcho, "", 0, kAny},
        {"h:", false, kEcho, "", 0, kAny},
        {"h:-1", false, kEcho, "", 0, kAny},
        {"h:+80", false, kEcho, "", 0, kAny},
        {"h: 80", false, kEcho, "", 0, kAny},
        {"h:80 ", false, kEcho, "", 0, kAny},
        {"h:8o", false, kEcho, "", 0, kAny},
        {":80", false, kEcho, "", 0, kAny},
        {"", false, kEcho, "", 0, kAny},
        // Two colons or more without brackets: an IPv6 address, echo as ever.
        {"::1", true, kEcho, "::1", 0, kV6},
        {"2001:db8::1", true, kEcho, "2001:db8::1", 0, kV6},
        {"fe80::1:443", true, kEcho, "fe80::1:443", 0, kV6},  // an address, not a port
        {"fe80::1%12", true, kEcho, "fe80::1%12", 0, kV6},
        {"a:b:c", false, kEcho, "", 0, kAny},
        {"2001:db8::1::2", false, kEcho, "", 0, kAny},
        {"fe80::1%eth0", false, kEcho, "", 0, kAny},
        // Brackets: the literal inside, with or without a port.
        {"[2001:db8::1]", true, kEcho, "2001:db8::1", 0, kV6},
        {"[2001:db8::1]:443", true, kTcp, "2001:db8::1", 443, kV6},
        {"[::1]:443", true, kTcp, "::1", 443, kV6},
        {"[::1]", true, kEcho, "::1", 0, kV6},
        {"[::1]:65535", true, kTcp, "::1", 65535, kV6},
        {"[fe80::1%3]", true, kEcho, "fe80::1%3", 0, kV6},
        {"[fe80::1%3]:22", true, kTcp, "fe80::1%3", 22, kV6},
        {"[127.0.0.1]:22", true, kTcp, "127.0.0.1", 22, kAny},  // without a colon inside, as it always was
        {"[127.0.0.1]", true, kEcho, "127.0.0.1", 0, kAny},
        {"[::1]:", false, kEcho, "", 0, kAny},
        {"[::1]:0", false, kEcho, "", 0, kAny},
        {"[::1]:65536", false, kEcho, "", 0, kAny},
        {"[::1]443", false, kEcho, "", 0, kAny},
        {"[::1]x", false, kEcho, "", 0, kAny},
        {"[::1]]", false, kEcho, "", 0, kAny},
        {"[::1", false, kEcho, "", 0, kAny},
        {"[]", false, kEcho, "", 0, kAny},
        {"[]:80", false, kEcho, "", 0, kAny},
        {"[[::1]]:80", false, kEcho, "", 0, kAny},
        {"[fe80::1%eth0]", false, kEcho, "", 0, kAny},
        {"[fe80::1%]", false, kEcho, "", 0, kAny},
        {"[a:b:c]", false, kEcho, "", 0, kAny},
        {"[v6:example.com]", false, kEcho, "", 0, kAny},
        // An IPv4-mapped address is probed as the IPv4 address it carries:
        // Windows' IPv6 sockets and ICMPv6 echo cannot reach an IPv4 host.
        {"::ffff:192.0.2.1", true, kEcho, "192.0.2.1", 0, kV4},
        {"::FFFF:c000:201", true, kEcho, "192.0.2.1", 0, kV4},
        {"0:0:0:0:0:ffff:127.0.0.1", true, kEcho, "127.0.0.1", 0, kV4},
        {"::ffff:127.0.0.1%3", true, kEcho, "127.0.0.1", 0, kV4},
        {"[::ffff:127.0.0.1]", true, kEcho, "127.0.0.1", 0, kV4},
        {"[::ffff:127.0.0.1]:443", true, kTcp, "127.0.0.1", 443, kV4},
        {"::ffff:0:127.0.0.1", true, kEcho, "::ffff:0:127.0.0.1", 0, kV6},  // not mapped
        {"::127.0.0.1", true, kEcho, "::127.0.0.1", 0, kV6},
        {"[::ffff:127.0.0.1]:0", false, kEcho, "", 0, kAny},
        {"v6:::ffff:127.0.0.1", false, kEcho, "", 0, kAny},
        // The family prefixes.
        {"v6:example.com", true, kEcho, "example.com", 0, kV6},
        {"v4:example.com", true, kEcho, "example.com", 0, kV4},
        {"v6:example.com:443", true, kTcp, "example.com", 443, kV6},
        {"v4:example.com:443", true, kTcp, "example.com", 443, kV4},
        {"v4:127.0.0.1", true, kEcho, "127.0.0.1", 0, kV4},
        {"v6:localhost:08", true, kTcp, "localhost", 8, kV6},
        // Digits alone after the prefix: the port of a host called v6, as before.
        {"v6:443", true, kTcp, "v6", 443, kAny},
        {"v4:22", true, kTcp, "v4", 22, kAny},
        {"v6:0", false, kEcho, "", 0, kAny},
        {"v6:", false, kEcho, "", 0, kAny},
        {"v4:", false, kEcho, "", 0, kAny},
        {"v6::443", false, kEcho, "", 0, kAny},
        {"v6:example.com:", false, kEcho, "", 0, kAny},
        {"v6:example.com:0", false, kEcho, "", 0, kAny},
        {"v6:example.com:65536", false, kEcho, "", 0, kAny},
        {"v6:example.com:443:1", false, kEcho, "", 0, kAny},
        {"v6:[::1]", false, kEcho, "", 0, kAny},
        {"v6:[::1]:443", false, kEcho, "", 0, kAny},
        {"v6:::1", false, kEcho, "", 0, kAny},
        {"v6:127.0.0.1", false, kEcho, "", 0, kAny},
        {"V6:example.com", false, kEcho, "", 0, kAny},  // the prefixes are lower case
        {"v66:example.com", false, kEcho, "", 0, kAny},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::optional<TargetAddress> address = ParseTargetAddress(c.host);
        ASSERT_EQ(address.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(address->kind, c.kind);
        EXPECT_EQ(address->name, c.name);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->family, c.family);
    }
}

}  // namespace
}  // namespace morvane
