// Who may read the metrics: metrics_allow's networks, and always this machine.
// Read from the text on every settings change; matched for each connection
// before a byte of it is read.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace morvane {

struct AllowRule {
    uint32_t network = 0;  // host order, host bits cleared
    uint32_t mask = 0;     // host order; 0 for /0
};

struct AllowList {
    bool restricted = false;  // the text held anything but blanks
    std::vector<AllowRule> rules;  // the entries that could be read
};

// "a.b.c.d" (one address) or "a.b.c.d/n" (n = 0..32, no leading zero), comma-separated, blanks
// around entries ignored. An entry that cannot be read is skipped; a text with
// anything but blanks and none of it readable restricts to loopback alone (a
// typo never opens the port to everyone). An empty or blank text restricts nothing.
AllowList ParseAllowList(std::string_view text);

// Loopback (127.0.0.0/8) always; anyone when the list restricts nothing;
// otherwise an address inside one of the rules.
bool IsPeerAllowed(const AllowList& list, uint32_t peer);

}  // namespace morvane
