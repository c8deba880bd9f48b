// The host text of a target: echo as before, TCP with a port, and what is no
// target at all.
#include "config/target_address.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(TargetAddress, Forms) {
    constexpr auto kEcho = ProbeKind::kEcho;
    constexpr auto kTcp = ProbeKind::kTcp;
    struct Case {
        const char* host;
        bool valid;
        ProbeKind kind;
        const char* name;
        uint16_t port;
    } cases[] = {
        // Hosts without a colon keep meaning an echo, whatever else they hold.
        {"1.1.1.1", true, kEcho, "1.1.1.1", 0},
        {"www.example.com", true, kEcho, "www.example.com", 0},
        {"host name", true, kEcho, "host name", 0},
        {"h]", true, kEcho, "h]", 0},
        // One colon: a TCP port.
        {"example.com:443", true, kTcp, "example.com", 443},
        {"127.0.0.1:1", true, kTcp, "127.0.0.1", 1},
        {"127.0.0.1:65535", true, kTcp, "127.0.0.1", 65535},
        {"h:080", true, kTcp, "h", 80},
        {"h:0", false, kEcho, "", 0},
        {"h:65536", false, kEcho, "", 0},
        {"h:99999999999999999999", false, kEcho, "", 0},
        {"h:x", false, kEcho, "", 0},
        {"h:", false, kEcho, "", 0},
        {"h:-1", false, kEcho, "", 0},
        {"h:+80", false, kEcho, "", 0},
        {"h: 80", false, kEcho, "", 0},
        {"h:80 ", false, kEcho, "", 0},
        {"h:8o", false, kEcho, "", 0},
        {":80", false, kEcho, "", 0},
        {"", false, kEcho, "", 0},
        // Two colons or more without brackets: a bare IPv6 literal, echo as ever.
        {"::1", true, kEcho, "::1", 0},
        {"fe80::1:443", true, kEcho, "fe80::1:443", 0},
        {"a:b:c", true, kEcho, "a:b:c", 0},
        // Brackets: the literal inside, with or without a port.
        {"[::1]:443", true, kTcp, "::1", 443},
        {"[127.0.0.1]:22", true, kTcp, "127.0.0.1", 22},
        {"[::1]", true, kEcho, "::1", 0},
        {"[::1]:", false, kEcho, "", 0},
        {"[::1]:0", false, kEcho, "", 0},
        {"[::1]443", false, kEcho, "", 0},
        {"[::1", false, kEcho, "", 0},
        {"[]:80", false, kEcho, "", 0},
        {"[[::1]]:80", false, kEcho, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::optional<TargetAddress> address = ParseTargetAddress(c.host);
        ASSERT_EQ(address.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(address->kind, c.kind);
        EXPECT_EQ(address->name, c.name);
        EXPECT_EQ(address->port, c.port);
    }
}

}  // namespace
}  // namespace morvane
